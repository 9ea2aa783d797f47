#include "displays/VScheduleTimeline.h"

#include "core/utils/clock.h"
#include "displays/schedule_rules.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace {

constexpr int margin = 10;
constexpr int hour_column = 34;
constexpr int day_row = 18;
constexpr int tint_alpha = 45;
constexpr int min_block_height = 2;

const QColor timeline_frame_pen(QStringLiteral("#4a4c4d"));
const QColor timeline_frame_brush(QStringLiteral("#141517"));
const QColor grid_line(QStringLiteral("#2a2c2f"));
const QColor label_color(QStringLiteral("#999a9b"));
const QColor own_color(QStringLiteral("#0795df"));
const QColor highlight_color(QStringLiteral("#00bb77"));
const QColor now_color(QStringLiteral("#e0533d"));

// The day columns of a grid: left edge of column j and the common width.
struct columns {
    QRect grid;
    double day_width = 0;

    int x(int day) const { return grid.x() + qRound(day * day_width); }
    int width() const { return qRound(day_width); }
    int y(qint64 minute_of_day) const
    {
        return grid.y() + qRound(double(grid.height()) * double(minute_of_day) / displays::minutes_per_day);
    }
};

// The blocks of a rule, one per part of an interval inside a day column.
QList<QRect> rule_blocks(const columns& cols, const settings::structures::schedule_rule& rule)
{
    QList<QRect> blocks;
    const QList<displays::week_interval> intervals = displays::rule_intervals(rule);
    for (const displays::week_interval& interval : intervals) {
        for (int day = 0; day < 7; ++day) {
            const qint64 from = qint64(day) * displays::minutes_per_day;
            const qint64 f = qMax<qint64>(interval.first, from);
            const qint64 g = qMin<qint64>(interval.second, from + displays::minutes_per_day);
            if (f >= g)
                continue;
            const int top = cols.y(f - from);
            const int height = qMax(min_block_height, cols.y(g - from) - top);
            blocks << QRect(cols.x(day) + 2, top, cols.width() - 4, height);
        }
    }
    return blocks;
}

} // namespace

VScheduleTimeline::VScheduleTimeline(QWidget* parent, utils::clock* clock)
    : QWidget(parent)
    , clock(utils::clock::or_system(clock))
    , repaint_timer(this->clock, this, [this] { update(); })
{
    setFixedHeight(fixed_height);
    repaint_timer.set_interval(repaint_interval_ms);
    repaint_timer.start();
}

void VScheduleTimeline::setRules(const QList<settings::structures::schedule_rule>& rules)
{
    own_rules = rules;
    update();
}

void VScheduleTimeline::setHighlightedRule(qint64 id)
{
    if (id == highlighted)
        return;
    highlighted = id;
    update();
}

void VScheduleTimeline::setColor(const QColor& color)
{
    tint = color;
    update();
}

void VScheduleTimeline::setProfiles(const QList<profile_entry>& profiles)
{
    profile_entries = profiles;
    update();
}

void VScheduleTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);

    hit_list.clear();
    painter.setPen(QPen(timeline_frame_pen, 1));
    painter.setBrush(timeline_frame_brush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    const QRect inner = rect().adjusted(margin, margin, -margin, -margin);
    columns cols;
    cols.grid = QRect(inner.x() + hour_column, inner.y() + day_row, inner.width() - hour_column,
                      inner.height() - day_row);
    if (cols.grid.width() <= 0 || cols.grid.height() <= 0)
        return;
    cols.day_width = cols.grid.width() / 7.0;
    const QRect& grid = cols.grid;

    static const QStringList day_names{QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                                       QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                                       QStringLiteral("Вс")};
    for (int day = 0; day < 7; ++day) {
        painter.setPen(label_color);
        painter.drawText(QRect(cols.x(day), inner.y(), cols.width(), day_row), Qt::AlignCenter, day_names.at(day));
        if (day >= 1) {
            painter.setPen(QPen(grid_line, 1));
            painter.drawLine(cols.x(day), grid.top(), cols.x(day), grid.y() + grid.height());
        }
    }
    for (int hour = 0; hour <= 24; hour += 6) {
        const int y = grid.y() + qRound(grid.height() * hour / 24.0);
        painter.setPen(QPen(grid_line, 1));
        painter.drawLine(grid.x(), y, grid.x() + grid.width(), y);
        painter.setPen(label_color);
        painter.drawText(QRect(inner.x(), y - 8, 28, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')));
    }

    if (tint.isValid()) {
        QColor faint = tint;
        faint.setAlpha(tint_alpha);
        painter.fillRect(grid, faint);
    }

    painter.setPen(Qt::NoPen);
    for (const profile_entry& entry : profile_entries) {
        painter.setBrush(entry.first);
        for (const settings::structures::schedule_rule& rule : entry.second) {
            for (const QRect& block : rule_blocks(cols, rule))
                painter.drawRoundedRect(block, 2, 2);
        }
    }
    for (const settings::structures::schedule_rule& rule : own_rules) {
        painter.setBrush(highlighted != 0 && highlighted == rule.id ? highlight_color : own_color);
        for (const QRect& block : rule_blocks(cols, rule)) {
            painter.drawRoundedRect(block, 2, 2);
            hit_list << hit{block, rule.id};
        }
    }

    if (own_rules.isEmpty() && profile_entries.isEmpty() && !tint.isValid()) {
        painter.setPen(label_color);
        painter.drawText(grid, Qt::AlignCenter, tr("Расписание не задано"));
    }

    const QDateTime now = clock->now();
    const int weekday = now.date().dayOfWeek();
    const QTime time = now.time();
    const int x = grid.x() + qRound((weekday - 1) * cols.day_width);
    const int y = cols.y(time.hour() * 60 + time.minute());
    painter.setPen(QPen(now_color, 2));
    painter.drawLine(x, y, x + cols.width(), y);
}

void VScheduleTimeline::mousePressEvent(QMouseEvent* event)
{
    for (const hit& h : hit_list) {
        if (h.block.contains(event->pos())) {
            emit rule_clicked(h.rule_id);
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}
