#include "widgets/small_widgets.h"

#include "app/utils/clock.h"
#include "app/utils/widgets.h"
#include "settings/manager.h"

#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QMovie>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStyleOptionToolButton>
#include <QtWidgets/QStylePainter>

#include <limits>

static void load_svg_resource()
{
    Q_INIT_RESOURCE(svg);
}

namespace widgets {

void init_icons()
{
    static const bool loaded = [] {
        load_svg_resource();
        return true;
    }();
    Q_UNUSED(loaded)
}

} // namespace widgets

namespace delegates {

bool combo_box::is_separator(const QModelIndex& index)
{
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

void combo_box::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!is_separator(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int y = option.rect.center().y();
    painter->save();
    painter->setPen(QColor(QStringLiteral("#4a4c4d")));
    painter->drawLine(option.rect.left(), y, option.rect.right(), y);
    painter->restore();
}

QSize combo_box::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (is_separator(index))
        return QSize(0, separator_height);
    return QStyledItemDelegate::sizeHint(option, index);
}

} // namespace delegates

VCancelableProgress::VCancelableProgress(QWidget* parent)
    : QWidget(parent)
    , bar(new QProgressBar(this))
    , button(new QDialogButtonBox(QDialogButtonBox::Cancel, this))
{
    widgets::init_icons();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VCancelableProgress"));
    resize(320, 48);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("main_layout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setValue(0);
    button->setObjectName(QStringLiteral("button"));
    layout->addWidget(bar, 1);
    layout->addWidget(button);
    QMetaObject::connectSlotsByName(this);
    QPushButton* cancel_button = button->button(QDialogButtonBox::Cancel);
    cancel_button->setIconSize(QSize(24, 24));
    cancel_button->setToolTip(QStringLiteral("Отменить загрузку данных"));
    setProperty("no_bar", false);
}

void VCancelableProgress::setValue(int value)
{
    bar->setValue(value);
}

void VCancelableProgress::setFormat(const QString& format)
{
    bar->setFormat(format);
}

void VCancelableProgress::setAlignment(Qt::Alignment alignment)
{
    bar->setAlignment(alignment);
}

void VCancelableProgress::setBarVisible(bool visible)
{
    if (!bar->isHidden() == visible)
        return;
    bar->setVisible(visible);
    setProperty("no_bar", !visible);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(button, &change);
}

void VCancelableProgress::setSmall(bool small)
{
    button->button(QDialogButtonBox::Cancel)->setText(small ? QString() : QStringLiteral("О&тмена"));
    setProperty("small", small);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(this, &change);
}

void VCancelableProgress::on_button_rejected()
{
    emit cancel();
}

void VClickableLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        emit clicked();
    QLabel::mousePressEvent(event);
}

VComboBox::VComboBox(QWidget* parent)
    : QComboBox(parent)
{
    view()->setItemDelegate(new delegates::combo_box(view()));
}

void VComboBox::setHasSideBtn(bool has)
{
    setProperty("has_side_btn", has);
    utils::repolish(this);
}

VElidedLabel::VElidedLabel(QWidget* parent)
    : QLabel(parent)
{
}

void VElidedLabel::setText(const QString& text)
{
    full_text = text;
    elide();
    setToolTip(full_text);
}

void VElidedLabel::elide()
{
    QLabel::setText(fontMetrics().elidedText(full_text, Qt::ElideRight, width() - elide_margin));
}

void VElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

VFlashingToolButton::VFlashingToolButton(QWidget* parent, utils::clock* clock)
    : QToolButton(parent)
    , clock(utils::clock::or_system(clock))
{
}

void VFlashingToolButton::uncheckAndFlash()
{
    if (!isChecked())
        return;
    setChecked(false);
    if (!flashing) {
        flashing = true;
        schedule();
    }
}

void VFlashingToolButton::schedule()
{
    clock->single_shot(flash_ms, this, [this] { blinker(); });
}

void VFlashingToolButton::blinker()
{
    if (lit) {
        setProperty("warning", false);
        utils::repolish(this);
        lit = false;
        flashing = false; // the timer stops
        return;
    }
    setProperty("warning", true);
    utils::repolish(this);
    lit = true;
    schedule();
}

VHoldButton::VHoldButton(QWidget* parent, utils::clock* clock)
    : QPushButton(parent)
    , clock(utils::clock::or_system(clock))
{
}

void VHoldButton::setMinHoldTime(quint32 ms)
{
    min_hold_ms = ms;
}

void VHoldButton::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    press_time = clock->now();
    emit pressed(true);
}

void VHoldButton::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    const qint64 held = press_time.isValid() ? press_time.msecsTo(clock->now()) : qint64(min_hold_ms);
    if (min_hold_ms > 0 && held < qint64(min_hold_ms)) {
        clock->single_shot(int(qint64(min_hold_ms) - held), this, [this] { emit pressed(false); });
        return;
    }
    emit pressed(false);
}

VLogoLabel::VLogoLabel(QWidget* parent)
    : QLabel(parent)
{
}

void VLogoLabel::setLogo(const QString& path)
{
    pixmap_loaded = QPixmap();
    if (movie) {
        movie->stop();
        movie->deleteLater();
        movie = nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray read = file.readAll();
    file.close();

    QByteArray probe_bytes = read;
    QBuffer probe(&probe_bytes);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe);
    const QByteArray format = reader.format();
    bool is_animated = false;
    if (reader.supportsAnimation() && reader.imageCount() > 1) {
        bytes = read;
        if (device.isOpen())
            device.close();
        device.setBuffer(&bytes);
        device.open(QIODevice::ReadOnly);
        movie = new QMovie(&device, format, this);
        movie->setCacheMode(QMovie::CacheAll);
        connect(movie, &QMovie::frameChanged, this, [this] { update(); });
        movie->start();
        const QRect frame = movie->frameRect();
        if (frame.width() > 0)
            setFixedHeight((height() - contentsRect().height()) + width() * frame.height() / frame.width());
        is_animated = true;
    } else if (pixmap_loaded.loadFromData(read)) {
        const QPixmap scaled =
            pixmap_loaded.scaled(width(), std::numeric_limits<int>::max(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QLabel::setPixmap(scaled);
        setFixedHeight(scaled.height() + (height() - contentsRect().height()));
    }
    logo_path = path;
    emit logo_changed(path, is_animated);
}

void VLogoLabel::paintEvent(QPaintEvent* event)
{
    if (!movie) {
        QLabel::paintEvent(event);
        return;
    }
    const QPixmap frame = movie->currentPixmap();
    if (frame.isNull() || frame.width() == 0)
        return;
    const QRect contents = contentsRect();
    const int shown_height = contents.width() * frame.height() / frame.width();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(contents.topLeft(), QSize(contents.width(), shown_height)), frame);
}

void VLogoLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    if (!event->spontaneous() && movie)
        movie->start();
}

void VLogoLabel::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    if (!event->spontaneous() && movie)
        movie->stop();
}

void VLogoLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && settings::manager::instance()->extended_debug()) {
        setLogo(logo_path);
        return;
    }
    QLabel::mousePressEvent(event);
}

void VPushButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers mods = event->modifiers();
        if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) {
            event->accept();
            emit ctrl_alt_clicked();
            return;
        }
        if (mods & Qt::ControlModifier) {
            event->accept();
            emit ctrl_clicked();
            return;
        }
    }
    QPushButton::mousePressEvent(event);
}

VSearch::VSearch(QWidget* parent)
    : QWidget(parent)
    , input(new QLineEdit(this))
    , clear_btn(new QPushButton(this))
    , find_btn(new QPushButton(this))
{
    widgets::init_icons();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VSearch"));
    resize(320, 36);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("main_layout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    input->setObjectName(QStringLiteral("input"));
    input->setMinimumHeight(36);
    input->setAccessibleName(QStringLiteral("Поле поиска"));
    clear_btn->setObjectName(QStringLiteral("clear_btn"));
    clear_btn->setMinimumSize(36, 36);
    clear_btn->setIcon(QIcon(QStringLiteral(":/svg/clear_white.svg")));
    clear_btn->setIconSize(QSize(24, 24));
    clear_btn->setAccessibleName(QStringLiteral("Очистить поиск"));
    find_btn->setObjectName(QStringLiteral("find_btn"));
    find_btn->setMinimumSize(36, 36);
    find_btn->setIcon(QIcon(QStringLiteral(":/svg/loupe.svg")));
    find_btn->setIconSize(QSize(24, 24));
    find_btn->setAccessibleName(QStringLiteral("Найти"));
    layout->addWidget(input);
    layout->addWidget(clear_btn);
    layout->addWidget(find_btn);
    QMetaObject::connectSlotsByName(this);
    clear_btn->hide();
    find_btn->setEnabled(false);
    input->installEventFilter(this);
}

QString VSearch::text() const
{
    return input->text();
}

void VSearch::setFindOnEnter(bool on)
{
    find_on_enter = on;
}

void VSearch::on_input_textChanged(const QString& text)
{
    clear_btn->setVisible(!text.isEmpty());
    find_btn->setEnabled(!text.isEmpty());
    emit searching(text);
}

void VSearch::on_clear_btn_clicked()
{
    input->clear();
}

void VSearch::on_find_btn_clicked()
{
    emit find(input->text());
}

bool VSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (find_on_enter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit find(input->text());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

VElidedButton::VElidedButton(QWidget* parent)
    : QToolButton(parent)
{
    setMinimumWidth(80);
}

QString VElidedButton::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, width() - elide_margin);
}

void VElidedButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = option.fontMetrics.elidedText(text(), Qt::ElideRight, width() - elide_margin);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

QSize VElidedButton::sizeHint() const
{
    QSize hint = QToolButton::sizeHint();
    const int wanted = fontMetrics().horizontalAdvance(text()) + hint_margin;
    if (wanted > hint.width())
        hint.setWidth(wanted);
    return hint;
}

PopupFrame::PopupFrame(bool popup, QWidget* parent)
    : QWidget(parent, (popup ? Qt::Popup : Qt::Tool) | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PopupFrame::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit wasHidden();
}
