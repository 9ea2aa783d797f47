// The small dialog that adds or edits one interval of a display profile's weekly
// schedule: the days, the start and end, and where a night past midnight ends. It
// refuses an interval that meets another profile's rule and warns about one that
// meets another rule of the same profile or lasts around the clock.
#pragma once

#include "settings/structures/schedule_rule.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimeEdit;
class QWidget;

class VScheduleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit VScheduleDialog(QWidget* parent = nullptr);

    // The other profiles' rules and, at the same positions, their owners' names.
    void setOtherRules(const QList<settings::structures::schedule_rule>& rules, const QStringList& owners);
    // The edited profile's rules, without the one being edited.
    void setOwnRules(const QList<settings::structures::schedule_rule>& rules);
    // Loads a rule to edit.
    void setRule(const settings::structures::schedule_rule& rule);
    // The interval as the widgets show it, id 0; days only for custom days.
    settings::structures::schedule_rule rule() const;

    // Shows the state of the current widgets: Save, the warning, the night box.
    void validate();

private:
    void updateDaysVisibility();

    QComboBox* kind_combo = nullptr;
    QWidget* days_container = nullptr;
    QList<QCheckBox*> day_boxes;
    QTimeEdit* start_time = nullptr;
    QTimeEdit* end_time = nullptr;
    QCheckBox* wrap_nights = nullptr;
    QLabel* warning_label = nullptr;
    QPushButton* cancel_btn = nullptr;
    QPushButton* save_btn = nullptr;

    QList<settings::structures::schedule_rule> other_rules;
    QStringList other_owners;
    QList<settings::structures::schedule_rule> own_rules;
};
