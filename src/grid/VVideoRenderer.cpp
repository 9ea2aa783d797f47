#include "grid/VVideoRenderer.h"

#include "core/utils/widgets.h"
#include "db/preview_cache.h"

#include <QtGui/QIcon>
#include <QtGui/QMovie>
#include <QtGui/QPainter>

namespace {

QMovie* shared_spinner = nullptr;

} // namespace

// Outside any namespace, as the resource's initialiser is declared there.
static void init_animations()
{
    Q_INIT_RESOURCE(animations);
}

QMap<QString, QPixmap>& VVideoRenderer::icon_cache()
{
    static QMap<QString, QPixmap> cache;
    return cache;
}

QMovie* VVideoRenderer::spinner()
{
    return shared_spinner;
}

VVideoRenderer::VVideoRenderer(const QString& icon, const QColor& colour, QWidget* parent)
    : QLabel(parent)
{
    icon_key = icon + colour.name();
    if (!icon_cache().contains(icon_key)) {
        const QIcon tinted = utils::tint_icon(QIcon(icon), colour, QSize(icon_size, icon_size));
        icon_cache().insert(icon_key, tinted.pixmap(QSize(icon_size, icon_size), QIcon::Normal, QIcon::Off));
    }
    if (!shared_spinner) {
        init_animations();
        shared_spinner = new QMovie(QString::fromLatin1(spinner_path));
        shared_spinner->start();
    }
    setAlignment(Qt::AlignCenter);
    setOpenExternalLinks(false);
}

void VVideoRenderer::drop_spinner()
{
    if (spinner_connection)
        disconnect(spinner_connection);
    spinner_connection = {};
}

void VVideoRenderer::start_loading(const QString& caption)
{
    if (m_state != state::loading)
        spinner_connection = connect(shared_spinner, &QMovie::frameChanged, this, [this] { update(); });
    m_caption = caption;
    m_state = state::loading;
}

void VVideoRenderer::stop_loading()
{
    drop_spinner();
    m_state = state::loaded;
}

void VVideoRenderer::reset_state()
{
    drop_spinner();
    m_state = state::idle;
}

void VVideoRenderer::show_unavailable()
{
    setTextFormat(Qt::PlainText);
    const QString unavailable = QStringLiteral("Камера недоступна");
    setText(m_name.isEmpty() ? unavailable : QStringLiteral("%1\n\n%2").arg(m_name, unavailable));
    drop_spinner();
    m_state = state::unavailable;
}

void VVideoRenderer::show_icon()
{
    setPixmap(icon_cache().value(icon_key));
}

QPixmap VVideoRenderer::frame() const
{
    return pixmap(Qt::ReturnByValue);
}

void VVideoRenderer::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (m_state != state::loading)
        return;
    const QPixmap spin = shared_spinner->currentPixmap();
    QPainter painter(this);
    const QPixmap background = use_preview ? db::cache::preview::instance()->get(m_camera) : QPixmap();
    if (!background.isNull()) {
        const QPixmap scaled = background.scaled(size(), keep_ratio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                                                 Qt::FastTransformation);
        painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        painter.fillRect(rect(), QColor(0, 0, 0, 127));
    }
    painter.drawPixmap(rect().center() - spin.rect().center(), spin);
    if (m_caption.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = spin.height();
    const QPoint caption_centre = rect().adjusted(0, 0, 0, 2 * h).center();
    const QRect bounds = painter.fontMetrics().boundingRect(m_caption);
    if (!background.isNull() || !pixmap(Qt::ReturnByValue).isNull()) {
        QRect box = bounds.adjusted(-4, -4, 4, 4);
        box.moveCenter(caption_centre);
        painter.setPen(Qt::transparent);
        painter.setBrush(QColor(0, 0, 0, 127));
        painter.drawRoundedRect(box, 3, 3, Qt::AbsoluteSize);
    }
    painter.setPen(Qt::white);
    painter.drawText(caption_centre - bounds.center(), m_caption);
}
