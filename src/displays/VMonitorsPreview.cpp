#include "displays/VMonitorsPreview.h"

#include "core/utils/widgets.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor frame_pen(QStringLiteral("#4a4c4d"));
const QColor frame_brush(QStringLiteral("#141517"));
const QColor tile_pen(QStringLiteral("#0795df"));
const QColor tile_brush(QStringLiteral("#333537"));
const QColor preview_number_color(QStringLiteral("#ffffff"));
const QColor preview_name_color(QStringLiteral("#999a9b"));
const QColor badge_color(QStringLiteral("#e7b04a"));
constexpr int icon_size = 14;
constexpr int icon_reserve = 18;

// Rounded to the nearest integer, halves up.
int round_up_half(double v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

VMonitorsPreview::VMonitorsPreview(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(180);
    name_icon = utils::tint_icon(QIcon(QStringLiteral(":/svg/sidenav/screens.svg")), preview_name_color, QSize(icon_size, icon_size));
}

void VMonitorsPreview::set_monitors(const QList<settings::structures::monitor>& monitors)
{
    if (!monitor_list.isSharedWith(monitors))
        monitor_list = monitors;
    rebuild_tiles();
}

void VMonitorsPreview::set_descriptions(const QMap<int, QString>& texts)
{
    descriptions = texts;
    rebuild_tiles();
}

void VMonitorsPreview::rebuild_tiles()
{
    tile_list.clear();
    for (const settings::structures::monitor& m : monitor_list) {
        tile t;
        t.screen_index = m.screen_index;
        t.geometry = m.geometry;
        t.number = QString::number(m.screen_index + 1);
        t.name = m.display_name();
        t.description = descriptions.value(m.screen_index);
        t.primary = m.is_primary;
        tile_list << t;
    }
    update();
}

QList<QRect> VMonitorsPreview::tile_rects() const
{
    QRect united;
    for (const tile& t : tile_list)
        united = united.united(t.geometry);
    const QRect area = rect().adjusted(16, 16, -16, -16);
    if (united.isEmpty() || area.isEmpty())
        return {};
    const double e = std::min(double(area.height()) / united.height(), double(area.width()) / united.width());
    const int x0 = area.x() + (area.width() - round_up_half(united.width() * e)) / 2;
    const int y0 = area.y() + (area.height() - round_up_half(united.height() * e)) / 2;
    QList<QRect> rects;
    for (const tile& t : tile_list) {
        const QRect& g = t.geometry;
        rects << QRect(x0 + round_up_half((g.x() - united.x()) * e), y0 + round_up_half((g.y() - united.y()) * e),
                       round_up_half(g.width() * e), round_up_half(g.height() * e))
                     .adjusted(2, 2, -2, -2);
    }
    return rects;
}

QFont VMonitorsPreview::number_font(const QRect& r) const
{
    QFont f = font();
    f.setWeight(75);
    f.setPixelSize(std::clamp(r.height() / 3, 10, 28));
    return f;
}

QFont VMonitorsPreview::text_font(int pixel_size) const
{
    QFont f = font();
    f.setWeight(50);
    f.setPixelSize(pixel_size);
    return f;
}

VMonitorsPreview::tile_plan VMonitorsPreview::plan_tile(const tile& t, const QRect& r) const
{
    tile_plan plan;
    if (r.isEmpty())
        return plan;
    plan.rect = r;
    if (r.width() < 44 || r.height() < 34)
        return plan;
    plan.details = true;
    const QRect inner = r.adjusted(4, 4, -4, -4);
    const QFontMetrics number_metrics(number_font(r));
    const QFontMetrics text_metrics(text_font(11));
    const bool with_icon = r.width() >= 96 && r.height() >= 64;
    const int line = text_metrics.height();
    const int top = inner.top() + 11;
    int base = r.bottom() - 26;
    const int n = number_metrics.horizontalAdvance(t.number);
    const int room = inner.width() - n - 10;
    if (room < 72 || base - top < line) {
        plan.number_rect = QRect(inner.left(), top, inner.width(), inner.height() / 2);
        if (base - line < plan.number_rect.bottom())
            base = r.bottom() - 4;
        plan.name_rect = QRect(inner.left(), base - line, inner.width(), line);
        plan.name_centred = true;
    } else {
        // The name's width as drawn, rounded up: a width rounded down to whole
        // pixels is less than the text takes, and the name would be elided.
        const int measured = int(std::ceil(QFontMetricsF(text_font(11)).horizontalAdvance(t.name)));
        const int name_width = measured + (with_icon ? icon_reserve : 0);
        const int w = std::min(name_width, room);
        const int nx = inner.left() + (inner.width() - w - n - 10) / 2;
        const int h = base - top;
        plan.number_rect = QRect(nx, top, n, h);
        plan.name_rect = QRect(nx + n + 10, top + (h - line) / 2, w, line);
    }
    plan.badge = t.primary;
    if (!t.description.isEmpty()) {
        const int p = std::min(text_metrics.horizontalAdvance(t.description) + 16, r.width() - 8);
        plan.pill = QRect(r.center().x() - p / 2, r.bottom() - 22, p, 18);
        plan.pill_text = text_metrics.elidedText(t.description, Qt::ElideRight, p - 8);
    }
    return plan;
}

void VMonitorsPreview::draw_icon_text(QPainter& painter, const QRect& rect, const QString& text, const QIcon& icon,
                                      bool centred) const
{
    const bool draw_icon = !icon.isNull() && rect.width() >= 46;
    const int reserve = draw_icon ? icon_reserve : 0;
    const QFontMetrics metrics(painter.font());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width() - reserve);
    const int text_width = metrics.horizontalAdvance(shown);
    const int x = centred ? rect.left() + (rect.width() - text_width - reserve) / 2 : rect.left();
    if (draw_icon)
        icon.paint(&painter, QRect(x, rect.top() + (rect.height() - icon_size) / 2, icon_size, icon_size));
    painter.drawText(QRect(x + reserve, rect.top(), text_width, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void VMonitorsPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(frame_pen, 1, Qt::SolidLine));
    painter.setBrush(frame_brush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    if (tile_list.isEmpty()) {
        painter.setPen(preview_name_color);
        painter.drawText(rect(), Qt::AlignCenter, tr("Мониторы не обнаружены"));
        return;
    }
    const QList<QRect> rects = tile_rects();
    for (int i = 0; i < rects.size() && i < tile_list.size(); ++i) {
        const tile& t = tile_list.at(i);
        const tile_plan plan = plan_tile(t, rects.at(i));
        if (plan.rect.isEmpty())
            continue;
        painter.setPen(QPen(tile_pen, 2, Qt::SolidLine));
        painter.setBrush(tile_brush);
        painter.drawRoundedRect(plan.rect, 3, 3);
        if (!plan.details)
            continue;
        const QRect inner = plan.rect.adjusted(4, 4, -4, -4);
        const bool with_icon = plan.rect.width() >= 96 && plan.rect.height() >= 64;
        painter.setFont(number_font(plan.rect));
        painter.setPen(preview_number_color);
        painter.drawText(plan.number_rect, Qt::AlignCenter, t.number);
        painter.setFont(text_font(11));
        painter.setPen(preview_name_color);
        draw_icon_text(painter, plan.name_rect, t.name, with_icon ? name_icon : QIcon(), plan.name_centred);
        if (plan.badge) {
            painter.setFont(text_font(9));
            painter.setPen(badge_color);
            painter.drawText(inner, Qt::AlignTop | Qt::AlignRight, tr("основной"));
        }
        if (!plan.pill.isEmpty()) {
            painter.setFont(text_font(11));
            painter.setPen(QPen(frame_pen, 1, Qt::SolidLine));
            painter.setBrush(frame_brush);
            painter.drawRoundedRect(plan.pill, 9, 9);
            painter.setPen(preview_number_color);
            painter.drawText(plan.pill, Qt::AlignCenter, plan.pill_text);
        }
    }
}
