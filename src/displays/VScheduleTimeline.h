// One week as seven day columns over 24 hours with schedule rules drawn as blocks:
// the edited profile's own rules (blue, clickable, one of them highlighted green),
// other profiles' rules in their colours, an optional tint of the whole week and a
// red line at the current day and minute.
#pragma once

#include "displays/clock_timer.h"
#include "settings/structures/schedule_rule.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace utils {
class clock;
}

class VScheduleTimeline : public QWidget
{
    Q_OBJECT

public:
    // A profile's colour and its rules.
    using profile_entry = QPair<QColor, QList<settings::structures::schedule_rule>>;

    // An own rule's block as last painted.
    struct hit {
        QRect block;
        qint64 rule_id = 0;
    };

    static constexpr int fixed_height = 200;
    // The current-time line moves at most this late.
    static constexpr int repaint_interval_ms = 60000;

    // The current time and the repaint timer come from `clock` (nullptr: the system's).
    explicit VScheduleTimeline(QWidget* parent = nullptr, utils::clock* clock = nullptr);

    void setRules(const QList<settings::structures::schedule_rule>& rules);
    // 0: none.
    void setHighlightedRule(qint64 id);
    // An invalid colour: no tint.
    void setColor(const QColor& color);
    void setProfiles(const QList<profile_entry>& profiles);

    QColor color() const { return tint; }
    QList<profile_entry> profiles() const { return profile_entries; }
    QList<hit> hits() const { return hit_list; }
    qint64 highlightedRule() const { return highlighted; }
    bool repaintPending() const { return repaint_timer.is_active(); }

signals:
    void rule_clicked(qlonglong rule_id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    utils::clock* clock;
    QList<settings::structures::schedule_rule> own_rules;
    QList<profile_entry> profile_entries;
    QColor tint;
    qint64 highlighted = 0;
    QList<hit> hit_list;
    displays::clock_timer repaint_timer;
};
