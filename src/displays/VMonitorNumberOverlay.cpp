#include "displays/VMonitorNumberOverlay.h"

#include "core/utils/clock.h"
#include "displays/manager.h"

#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <cmath>

namespace {

const QColor background_color(QStringLiteral("#0795df"));
const QColor number_color(QStringLiteral("#ffffff"));
const QColor name_color(QStringLiteral("#e8f4fc"));
constexpr int min_name_size = 14;
constexpr int max_name_size = 48;

} // namespace

VMonitorNumberOverlay::VMonitorNumberOverlay(const settings::structures::monitor& monitor)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , monitor(monitor)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VMonitorNumberOverlay::show_on_monitor(const settings::structures::monitor& monitor, int seconds,
                                            utils::clock* clock)
{
    QScreen* screen = displays::manager::instance()->screen_by_index(monitor.screen_index);
    if (!screen)
        return;
    auto* overlay = new VMonitorNumberOverlay(monitor);
    overlay->winId();
    if (QWindow* handle = overlay->windowHandle())
        handle->setScreen(screen);
    overlay->setGeometry(screen->geometry());
    overlay->show();
    utils::clock::or_system(clock)->single_shot(seconds * 1000, overlay, [overlay] { overlay->close(); });
}

int VMonitorNumberOverlay::number_pixel_size(int height)
{
    return qMax(1, static_cast<int>(std::floor(height * 0.45)));
}

int VMonitorNumberOverlay::name_pixel_size(int height)
{
    return qBound(min_name_size, static_cast<int>(std::floor(height * 0.05)), max_name_size);
}

void VMonitorNumberOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), background_color);
    const int h = height();

    QFont font = painter.font();
    font.setWeight(QFont::Bold);
    font.setPixelSize(number_pixel_size(h));
    painter.setFont(font);
    painter.setPen(number_color);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(monitor.screen_index + 1));

    font.setWeight(QFont::Normal);
    font.setPixelSize(name_pixel_size(h));
    painter.setFont(font);
    painter.setPen(name_color);
    painter.drawText(rect().adjusted(0, 0, 0, -(h / 6)), Qt::AlignHCenter | Qt::AlignBottom, monitor.display_name());
}
