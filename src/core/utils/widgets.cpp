#include "core/utils/widgets.h"

#include "core/utils/markup.h"

#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

// The style sheets are compiled into the static library; this pulls them into the program.
static void init_style_resources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(styles);
        return true;
    }();
    Q_UNUSED(done)
}

namespace utils {

namespace {

QString resource_sheet(const QString& name)
{
    init_style_resources();
    QFile file(QStringLiteral(":/css/%1.css").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

constexpr int shake_step_px = 10;
constexpr int shake_moves = 6;
constexpr int shake_pause_ms = 40;
constexpr int icon_side = 24;

} // namespace

QString load_stylesheet(const QString& name, bool with_global)
{
    if (with_global)
        return resource_sheet(QStringLiteral("global")) + resource_sheet(name);
    return resource_sheet(name);
}

void repolish(QWidget* widget)
{
    if (!widget)
        return;
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
}

QIcon tint_icon(const QIcon& icon, const QColor& color, const QSize& size)
{
    QPixmap pixmap = icon.pixmap(size);
    if (pixmap.isNull())
        return QIcon(pixmap);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}

QIcon tinted_disabled_icon(const QIcon& icon, const QColor& color, const QSize& size)
{
    QIcon result;
    result.addPixmap(icon.pixmap(icon_side, icon_side), QIcon::Normal, QIcon::Off);
    result.addPixmap(tint_icon(icon, color, size).pixmap(icon_side, icon_side), QIcon::Disabled, QIcon::Off);
    return result;
}

void shake(QWidget* widget)
{
    shake(widget, [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
}

void shake(QWidget* widget, const std::function<void(int ms)>& pause)
{
    if (!widget)
        return;
    for (int i = 0; i < shake_moves; ++i) {
        const int dx = i % 2 == 0 ? shake_step_px : -shake_step_px;
        widget->move(widget->x() + dx, widget->y());
        pause(shake_pause_ms);
    }
}

void elide_combo_entries(QComboBox* box, int characters)
{
    if (!box)
        return;
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLength);
    box->setMinimumContentsLength(characters);
    box->setToolTip(plain_tooltip(box->currentText()));
    QObject::connect(box, &QComboBox::currentTextChanged, box,
                     [box](const QString& text) { box->setToolTip(plain_tooltip(text)); });
}

} // namespace utils
