// The profile editor's two tables: the monitor rows with their content and window
// state buttons, and the schedule rows with their edit and delete buttons.
#include "displays/VMonitorsPreview.h"
#include "displays/VProfileEditDialog.h"
#include "displays/VScheduleDialog.h"
#include "displays/VScheduleTimeline.h"
#include "displays/content_menu.h"
#include "displays/manager.h"
#include "displays/monitor_settings_model.h"
#include "displays/placement.h"
#include "displays/schedule_rules.h"
#include "displays/schedules_model.h"
#include "displays/window.h"
#include "core/utils/clock.h"
#include "settings/structures/constants.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/dialog_runners.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

namespace {

namespace kind = settings::structures::content_kind;
using settings::structures::monitor_target;

bool same_target(const monitor_target& a, const monitor_target& b)
{
    return a.by == b.by && a.value == b.value;
}

QPoint below(const QPushButton* button)
{
    return button->mapToGlobal(QPoint(0, button->height()));
}

// Runs a menu whose actions do their work when triggered: an action that a menu
// runner only returned is triggered here, one the menu already triggered is not.
void run_triggering_menu(QMenu* menu, const QPoint& at)
{
    bool triggered = false;
    QObject::connect(menu, &QMenu::triggered, menu, [&triggered] { triggered = true; });
    QAction* chosen = widgets::dialog_runners::run_menu(menu, at);
    if (chosen && !triggered)
        chosen->trigger();
}

QPushButton* row_button(QWidget* parent, const QString& icon, const QString& tooltip)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(icon));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

void VProfileEditDialog::rebuildMonitors()
{
    const QList<settings::structures::monitor> present = monitorsSource()->monitors();
    QList<settings::structures::monitor> rows = present;
    for (const settings::structures::assignment& a : edited.assignments) {
        bool found = false;
        for (const settings::structures::monitor& m : rows) {
            if (a.target_monitor.matches(m)) {
                found = true;
                break;
            }
        }
        if (found)
            continue;
        settings::structures::monitor placeholder;
        placeholder.screen_index = 0;
        if (a.target_monitor.by == settings::structures::target_kind::hardware_id)
            placeholder.hardware_id = a.target_monitor.value;
        else
            placeholder.system_name = a.target_monitor.value;
        const QString label = a.target_monitor.label.isEmpty() ? a.target_monitor.value : a.target_monitor.label;
        placeholder.friendly_name = tr("%1 (не подключён)").arg(label);
        placeholder.scale = 1.0;
        placeholder.is_primary = false;
        placeholder.connected = false;
        rows << placeholder;
    }
    monitors_model->set_monitors(rows);
    preview->set_monitors(present);
    rebuildMonitorButtons();
    fitMonitorsHeight();
}

void VProfileEditDialog::rebuildMonitorButtons()
{
    content_buttons.clear();
    placement_buttons.clear();
    for (int row = 0; row < monitors_model->rowCount(); ++row) {
        const monitor_target target = monitors_model->target_at(row);
        auto* content = new QPushButton(monitors);
        content->setToolTip(tr("Выбрать стартовое содержимое для этого монитора"));
        content->setMaximumWidth(360);
        connect(content, &QPushButton::clicked, this, [this, target, content] { contentMenu(target, content); });
        monitors->setIndexWidget(monitors_model->index(row, 2), content);
        auto* placement = new QPushButton(monitors);
        placement->setToolTip(tr("Состояние окна при активации профиля"));
        placement->setMaximumWidth(200);
        connect(placement, &QPushButton::clicked, this,
                [this, target, placement] { placementMenu(target, placement); });
        monitors->setIndexWidget(monitors_model->index(row, 3), placement);
        content_buttons << content;
        placement_buttons << placement;
    }
    refreshMonitorRows();
}

int VProfileEditDialog::findAssignment(const monitor_target& target) const
{
    for (int i = 0; i < edited.assignments.size(); ++i) {
        if (same_target(edited.assignments.at(i).target_monitor, target))
            return i;
    }
    return -1;
}

void VProfileEditDialog::refreshMonitorRows()
{
    const displays::content_sources sources{with.settings, with.servers};
    for (int row = 0; row < content_buttons.size(); ++row) {
        const int found = findAssignment(monitors_model->target_at(row));
        const settings::structures::content_spec content =
            found >= 0 ? edited.assignments.at(found).content : settings::structures::content_spec(kind::empty, 0);
        content_buttons.at(row)->setText(displays::describe_content(content, sources));
        QPushButton* placement = placement_buttons.at(row);
        if (content.type == kind::empty) {
            placement->setText(QStringLiteral("—"));
            placement->setEnabled(false);
            continue;
        }
        placement->setEnabled(true);
        const QString& stored = edited.assignments.at(found).placement;
        if (stored == QLatin1String("fullscreen"))
            placement->setText(tr("Полный экран"));
        else if (stored == QLatin1String("floating_window"))
            placement->setText(tr("Плавающее окно"));
        else
            placement->setText(tr("Развернутое"));
    }

    QMap<int, QString> descriptions;
    for (const settings::structures::assignment& a : edited.assignments) {
        if (a.content.type == kind::empty || !monitorsSource()->screen_by_target(a.target_monitor))
            continue;
        descriptions.insert(monitorsSource()->monitor_by_target(a.target_monitor).screen_index,
                            displays::describe_content(a.content, sources));
    }
    preview->set_descriptions(descriptions);
}

void VProfileEditDialog::contentMenu(const monitor_target& target, QPushButton* button)
{
    displays::content_menu_options options = displays::content_menu_options::all();
    options.main_window = true;
    for (const settings::structures::assignment& a : edited.assignments) {
        if (!same_target(a.target_monitor, target) && a.content.type == kind::main_window)
            options.main_window = false;
    }
    QMenu* menu = displays::build_content_menu(
        this, options,
        [this, target](const settings::structures::content_spec& content) { setContent(target, content); },
        displays::content_sources{with.settings, with.servers});
    if (!monitorsSource()->screen_by_target(target)) {
        auto* remove = new QAction(tr("Удалить назначение"), menu);
        QAction* first = menu->actions().value(0);
        menu->insertAction(first, remove);
        menu->insertSeparator(first);
        connect(remove, &QAction::triggered, this, [this, target] {
            for (int i = edited.assignments.size() - 1; i >= 0; --i) {
                if (same_target(edited.assignments.at(i).target_monitor, target))
                    edited.assignments.removeAt(i);
            }
            rebuildMonitors();
        });
    }
    run_triggering_menu(menu, below(button));
    menu->deleteLater();
}

void VProfileEditDialog::setContent(const monitor_target& target, const settings::structures::content_spec& content)
{
    int found = findAssignment(target);
    if (found < 0) {
        settings::structures::assignment a;
        a.target_monitor = monitor_target(target.by, target.value, target.label);
        a.content = settings::structures::content_spec(kind::empty, 0);
        a.placement = displays::placement_text(displays::placement::maximized);
        a.geometry = QRect();
        edited.assignments << a;
        found = edited.assignments.size() - 1;
    }
    settings::structures::assignment& a = edited.assignments[found];
    a.content.type = content.type;
    a.content.ref_id = content.ref_id;
    a.content.sub_scope = content.sub_scope;
    if (!displays::supports_fullscreen(a.content.type)
        && a.placement == displays::placement_text(displays::placement::fullscreen))
        a.placement = displays::placement_text(displays::placement::maximized);
    refreshMonitorRows();
}

void VProfileEditDialog::placementMenu(const monitor_target& target, QPushButton* button)
{
    auto* menu = new QMenu(this);
    auto add = [menu](const QString& text, displays::placement value) {
        QAction* action = menu->addAction(text);
        action->setData(int(value));
    };
    add(tr("Плавающее окно"), displays::placement::floating_window);
    add(tr("Развернутое"), displays::placement::maximized);
    const int found = findAssignment(target);
    if (found >= 0 && displays::supports_fullscreen(edited.assignments.at(found).content.type))
        add(tr("Полный экран"), displays::placement::fullscreen);
    QAction* chosen = widgets::dialog_runners::run_menu(menu, below(button));
    if (chosen) {
        const int still = findAssignment(target);
        if (still >= 0)
            edited.assignments[still].placement =
                displays::placement_text(static_cast<displays::placement>(chosen->data().toInt()));
        refreshMonitorRows();
    }
    menu->deleteLater();
}

int VProfileEditDialog::rowHeight(const QTreeView* view) const
{
    if (view->model()->rowCount() > 0) {
        const int hint = view->sizeHintForRow(0);
        if (hint >= 1)
            return hint;
    }
    return 32;
}

void VProfileEditDialog::fitMonitorsHeight()
{
    QHeaderView* header = monitors->header();
    int height = header->sizeHint().height();
    if (monitors->viewport()->width() < header->length())
        height += monitors->horizontalScrollBar()->sizeHint().height();
    height += monitors_model->rowCount() * rowHeight(monitors) + 2 * monitors->frameWidth() + 10;
    monitors->setFixedHeight(height);
}

void VProfileEditDialog::rebuildSchedule()
{
    models::settings::schedules_of(schedule_table)->set_rules(edited.schedule);
    timeline->setRules(edited.schedule);
    timeline->setHighlightedRule(0);
    timeline->setVisible(!edited.schedule.isEmpty());
    rebuildScheduleButtons();
}

void VProfileEditDialog::rebuildScheduleButtons()
{
    models::settings::schedules* table = models::settings::schedules_of(schedule_table);
    for (int row = 0; row < table->rowCount(); ++row) {
        const qint64 id = table->rule_id_at(row);
        auto* container = new QWidget(schedule_view);
        auto* layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        QPushButton* edit = row_button(container, QStringLiteral(":/svg/edit.svg"), tr("Изменить интервал"));
        QPushButton* remove = row_button(container, QStringLiteral(":/svg/delete.svg"), tr("Удалить интервал"));
        layout->addWidget(edit);
        layout->addWidget(remove);
        connect(edit, &QPushButton::clicked, this, [this, id] { editInterval(id); });
        connect(remove, &QPushButton::clicked, this, [this, id] { removeInterval(id); });
        schedule_view->setIndexWidget(table->index(row, 1), container);
    }
    const int height = schedule_view->header()->sizeHint().height()
                       + table->rowCount() * rowHeight(schedule_view) + 2 * schedule_view->frameWidth() + 10;
    schedule_view->setFixedHeight(qMax(200, height));
}

int VProfileEditDialog::ruleIndex(qint64 id) const
{
    for (int i = 0; i < edited.schedule.size(); ++i) {
        if (edited.schedule.at(i).id == id)
            return i;
    }
    return -1;
}

void VProfileEditDialog::addInterval()
{
    VScheduleDialog dialog(this);
    dialog.setOtherRules(other_rules, other_owners);
    dialog.setOwnRules(edited.schedule);
    if (VFramelessDialog::exec(&dialog, window(), nullptr, nullptr, nullptr, true, false) != QDialog::Accepted)
        return;
    settings::structures::schedule_rule rule = dialog.rule();
    rule.id = utils::clock::or_system(with.clock)->now_ms();
    edited.schedule << rule;
    rebuildSchedule();
}

void VProfileEditDialog::editInterval(qint64 id)
{
    const int index = ruleIndex(id);
    if (index < 0)
        return;
    QList<settings::structures::schedule_rule> own = edited.schedule;
    own.removeAt(index);
    VScheduleDialog dialog(this);
    dialog.setOtherRules(other_rules, other_owners);
    dialog.setOwnRules(own);
    dialog.setRule(edited.schedule.at(index));
    if (VFramelessDialog::exec(&dialog, window(), nullptr, nullptr, nullptr, true, false) != QDialog::Accepted)
        return;
    const int still = ruleIndex(id);
    if (still < 0)
        return;
    const settings::structures::schedule_rule changed = dialog.rule();
    settings::structures::schedule_rule& rule = edited.schedule[still];
    rule.type = changed.type;
    rule.days = changed.days;
    rule.start_time = changed.start_time;
    rule.end_time = changed.end_time;
    rule.wrap_nights = changed.wrap_nights;
    rebuildSchedule();
}

void VProfileEditDialog::removeInterval(qint64 id)
{
    const int index = ruleIndex(id);
    if (index < 0)
        return;
    QMessageBox box(QMessageBox::Question, tr("Удаление интервала"),
                    tr("Удалить интервал «%1»?").arg(displays::describe_rule(edited.schedule.at(index))),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    if (VFramelessDialog::exec(&box, window(), nullptr, nullptr, nullptr, true, false) != QMessageBox::Yes)
        return;
    const int still = ruleIndex(id);
    if (still >= 0 && still < edited.schedule.size()) {
        edited.schedule.removeAt(still);
        rebuildSchedule();
    }
}

void VProfileEditDialog::selectRule(qint64 id)
{
    models::settings::schedules* table = models::settings::schedules_of(schedule_table);
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->rule_id_at(row) == id) {
            schedule_view->selectionModel()->setCurrentIndex(
                table->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
}
