#include "settings_ui/pages/VSettingsPageMonitors.h"

#include "core/utils/clock.h"
#include "core/utils/widgets.h"
#include "displays/VProfileEditDialog.h"
#include "displays/VScheduleTimeline.h"
#include "displays/profile_list.h"
#include "displays/profile_palette.h"
#include "displays/schedule_rules.h"
#include "displays/scheduler.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using settings::structures::profile;

namespace settings::pages {

namespace {

const QColor disabled_tint(QStringLiteral("#a5a5a6"));
const QSize icon_pixmap_size(30, 12);

// An icon-only button: its text is its tool tip and, for screen readers, its name.
void set_button_text(QToolButton* button, const QString& text)
{
    button->setToolTip(text);
    button->setAccessibleName(text);
}
constexpr int swatch_side = 12;
constexpr int star_left = 18;

QString name_label(bool duplicate)
{
    return duplicate ? QObject::tr("Название:<br><span style=\"color: #e0533d\">Профиль с таким названием уже есть</span>")
                     : QObject::tr("Название:");
}

QString activate_tooltip(bool saved)
{
    return saved ? QObject::tr("Активировать профиль") : QObject::tr("Активировать профиль (сначала сохраните настройки)");
}

QString default_text(bool is_default)
{
    return is_default ? QObject::tr("Снять «по умолчанию»") : QObject::tr("Сделать профилем по умолчанию");
}

} // namespace

VSettingsPageMonitors::VSettingsPageMonitors(QWidget* parent, utils::clock* time_source)
    : settings::VSettingsPage(settings::ui::page_ident::monitors, parent)
    , clock(utils::clock::or_system(time_source))
{
    setObjectName(QStringLiteral("VSettingsPageMonitors"));
    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(tr("Профили отображения"), this);
    title->setObjectName(QStringLiteral("profiles_label"));
    header->addWidget(title);
    header->addStretch();
    create_btn = add_tool_button(":/svg/add.svg", tr("Создать профиль"));
    edit_btn = add_tool_button(":/svg/build.svg", tr("Изменить профиль"));
    rename_btn = add_tool_button(":/svg/edit.svg", tr("Переименовать профиль"));
    delete_btn = add_tool_button(":/svg/delete.svg", tr("Удалить профиль"));
    default_btn = add_tool_button(":/svg/star.svg", default_text(false));
    activate_btn = add_tool_button(":/svg/play.svg", activate_tooltip(true));
    for (QToolButton* button : {create_btn, edit_btn, rename_btn, delete_btn, default_btn, activate_btn})
        header->addWidget(button);
    layout->addLayout(header);

    profiles_list = new QListWidget(this);
    profiles_list->setObjectName(QStringLiteral("profiles_list"));
    profiles_list->setIconSize(icon_pixmap_size);
    profiles_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(profiles_list, 1);

    timeline_label = new QLabel(tr("Недельная занятость по профилям"), this);
    timeline_label->setObjectName(QStringLiteral("timeline_label"));
    layout->addWidget(timeline_label);
    timeline = new VScheduleTimeline(this);
    timeline->setObjectName(QStringLiteral("timeline"));
    layout->addWidget(timeline);

    setup_styling(QStringLiteral("Мониторы"), QString::fromLatin1(metaObject()->className()));

    connect(create_btn, &QToolButton::clicked, this, &VSettingsPageMonitors::on_create);
    connect(edit_btn, &QToolButton::clicked, this, &VSettingsPageMonitors::on_edit);
    connect(rename_btn, &QToolButton::clicked, this, &VSettingsPageMonitors::on_rename);
    connect(delete_btn, &QToolButton::clicked, this, &VSettingsPageMonitors::on_delete);
    connect(default_btn, &QToolButton::clicked, this, &VSettingsPageMonitors::on_toggle_default);
    connect(activate_btn, &QToolButton::clicked, this, &VSettingsPageMonitors::on_activate);
    connect(profiles_list, &QListWidget::itemDoubleClicked, this, &VSettingsPageMonitors::on_edit);
    connect(profiles_list, &QListWidget::currentRowChanged, this, &VSettingsPageMonitors::update_buttons);
    connect(profiles_list, &QListWidget::customContextMenuRequested, this, &VSettingsPageMonitors::on_context_menu);
    profiles_list->viewport()->installEventFilter(this);
    update_buttons();
    refresh_list();
}

QToolButton* VSettingsPageMonitors::add_tool_button(const char* icon, const QString& tooltip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("profile_tool_btn"));
    button->setFixedSize(32, 32);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    set_button_text(button, tooltip);
    button->setIcon(utils::tinted_disabled_icon(QIcon(QString::fromLatin1(icon)), disabled_tint, QSize(24, 24)));
    return button;
}

void VSettingsPageMonitors::load(const settings::user_settings& settings)
{
    working = settings.displays.profiles;
    saved = working;
    changed = false;
    refresh_list();
}

void VSettingsPageMonitors::save(settings::user_settings& settings)
{
    if (changed)
        settings.displays.profiles = working;
}

bool VSettingsPageMonitors::page_available() const
{
    return settings::manager::instance()->videowall_enabled();
}

QString VSettingsPageMonitors::schedule_summary(const profile& p)
{
    if (p.schedule.isEmpty())
        return tr("без расписания");
    QStringList parts;
    for (const settings::structures::schedule_rule& rule : p.schedule)
        parts << displays::describe_rule(rule);
    return parts.join(QStringLiteral("; "));
}

bool VSettingsPageMonitors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == profiles_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!profiles_list->itemAt(press->pos())) {
            profiles_list->clearSelection();
            profiles_list->setCurrentRow(-1);
        }
    }
    return settings::VSettingsPage::eventFilter(watched, event);
}

QIcon VSettingsPageMonitors::profile_icon(const profile& p) const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(icon_pixmap_size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, swatch_side, swatch_side), displays::profile_color(p.color_index));
    if (p.is_default)
        QIcon(QStringLiteral(":/svg/star.svg")).paint(&painter, QRect(star_left, 0, swatch_side, swatch_side));
    painter.end();
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

void VSettingsPageMonitors::refresh_list(int current_row)
{
    const QSignalBlocker quiet(profiles_list);
    profiles_list->clear();
    QList<VScheduleTimeline::profile_entry> strip;
    QColor highlight;
    for (const profile& p : working) {
        auto* item = new QListWidgetItem(profile_icon(p), p.name, profiles_list);
        item->setToolTip(schedule_summary(p));
        if (!p.schedule.isEmpty())
            strip << VScheduleTimeline::profile_entry(displays::profile_color(p.color_index), p.schedule);
        if (p.is_default)
            highlight = displays::profile_color(p.color_index);
    }
    timeline->setProfiles(strip);
    timeline->setColor(highlight);
    timeline_label->setVisible(!strip.isEmpty());
    timeline->setVisible(!strip.isEmpty());
    if (current_row >= 0 && current_row < profiles_list->count())
        profiles_list->setCurrentRow(current_row);
    update_buttons();
}

int VSettingsPageMonitors::current_index() const
{
    const int row = profiles_list->currentRow();
    return row >= 0 && row < working.size() && profiles_list->currentItem() ? row : -1;
}

bool VSettingsPageMonitors::is_saved(const profile& p) const
{
    return std::any_of(saved.cbegin(), saved.cend(), [&p](const profile& s) { return s.id == p.id && s == p; });
}

void VSettingsPageMonitors::update_buttons()
{
    const int index = current_index();
    const bool current = index >= 0;
    for (QToolButton* button : {edit_btn, rename_btn, delete_btn, default_btn})
        button->setEnabled(current);
    set_button_text(default_btn, default_text(current && working.at(index).is_default));
    const bool activatable = current && is_saved(working.at(index));
    activate_btn->setEnabled(activatable);
    set_button_text(activate_btn, activate_tooltip(!current || activatable));
}

void VSettingsPageMonitors::changed_at(int row)
{
    changed = true;
    refresh_list(row);
}

bool VSettingsPageMonitors::run_editor(int index, const profile& start, profile& result)
{
    QList<settings::structures::schedule_rule> rules;
    QStringList owners;
    displays::collect_other_rules(working, index, rules, owners);

    displays::profile_editor_services services;
    services.clock = clock;
    VProfileEditDialog editor(this, services);
    editor.setCreateMode(index < 0);
    editor.setOtherSchedules(rules, owners);
    editor.setOtherNames(displays::profile_names_except(working, index));
    editor.setProfile(start);
    if (VProfileEditDialog::execWithGeometry(&editor, window()) != QDialog::Accepted)
        return false;
    result = editor.profile();
    return true;
}

void VSettingsPageMonitors::on_create()
{
    profile created;
    if (!run_editor(-1, profile(working, clock), created))
        return;
    working << created;
    displays::keep_single_default(working, working.size() - 1);
    changed_at(working.size() - 1);
}

void VSettingsPageMonitors::on_edit()
{
    const int index = current_index();
    if (index < 0)
        return;
    profile edited;
    if (!run_editor(index, working.at(index), edited))
        return;
    // The list cannot change under a modal run, but the row is checked again all the same.
    if (index >= working.size() || edited == working.at(index))
        return;
    edited.updated_at = clock->now().toSecsSinceEpoch();
    working[index] = edited;
    displays::keep_single_default(working, index);
    changed_at(index);
}

void VSettingsPageMonitors::on_rename()
{
    const int index = current_index();
    if (index < 0)
        return;
    const QString current_name = working.at(index).name;
    const QStringList others = displays::profile_names_except(working, index);

    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Переименование профиля"));
    dialog.setLabelText(name_label(false));
    dialog.setTextValue(current_name);
    const auto check = [&dialog, &others](const QString& text) {
        const bool duplicate = displays::contains_name(others, text);
        dialog.setLabelText(name_label(duplicate));
        if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
            if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
                ok->setEnabled(!text.trimmed().isEmpty() && !duplicate);
        }
    };
    connect(&dialog, &QInputDialog::textValueChanged, &dialog, check);
    // The buttons exist once the dialog has laid itself out, which its size hint does.
    dialog.adjustSize();
    check(dialog.textValue());
    if (VFramelessDialog::exec(&dialog, window(), nullptr, nullptr, nullptr, true, false) != QDialog::Accepted)
        return;
    const QString name = dialog.textValue().trimmed();
    if (index >= working.size() || name.isEmpty() || name == current_name || displays::contains_name(others, name))
        return;
    working[index].name = name;
    working[index].updated_at = clock->now().toSecsSinceEpoch();
    changed_at(index);
}

void VSettingsPageMonitors::on_delete()
{
    const int index = current_index();
    if (index < 0)
        return;
    QMessageBox box(QMessageBox::Question, tr("Удаление профиля"),
                    tr("Удалить профиль «%1»?").arg(working.at(index).name), QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    if (VFramelessDialog::exec(&box, window(), nullptr, nullptr, nullptr, true, false) != QMessageBox::Yes)
        return;
    if (index >= working.size())
        return;
    working.removeAt(index);
    changed_at(-1);
}

void VSettingsPageMonitors::on_toggle_default()
{
    const int index = current_index();
    if (index < 0)
        return;
    if (working.at(index).is_default) {
        working[index].is_default = false;
    } else {
        working[index].is_default = true;
        displays::keep_single_default(working, index);
    }
    changed_at(index);
}

void VSettingsPageMonitors::on_activate()
{
    const int index = current_index();
    if (index < 0 || !is_saved(working.at(index)))
        return;
    displays::scheduler::instance()->activate_manually(working.at(index).id);
}

void VSettingsPageMonitors::on_context_menu(const QPoint& pos)
{
    if (QListWidgetItem* item = profiles_list->itemAt(pos)) {
        profiles_list->setCurrentItem(item);
    } else {
        profiles_list->clearSelection();
        profiles_list->setCurrentRow(-1);
    }
    QMenu menu(this);
    QHash<QAction*, void (VSettingsPageMonitors::*)()> actions;
    const int index = current_index();
    if (index >= 0) {
        const profile& p = working.at(index);
        actions.insert(menu.addAction(tr("Изменить…")), &VSettingsPageMonitors::on_edit);
        actions.insert(menu.addAction(tr("Переименовать…")), &VSettingsPageMonitors::on_rename);
        actions.insert(menu.addAction(default_text(p.is_default)), &VSettingsPageMonitors::on_toggle_default);
        if (is_saved(p))
            actions.insert(menu.addAction(tr("Активировать")), &VSettingsPageMonitors::on_activate);
        else
            menu.addAction(tr("Активировать (сначала сохраните)"))->setEnabled(false);
        menu.addSeparator();
        actions.insert(menu.addAction(tr("Удалить…")), &VSettingsPageMonitors::on_delete);
        menu.addSeparator();
    }
    actions.insert(menu.addAction(tr("Создать профиль…")), &VSettingsPageMonitors::on_create);
    QAction* chosen = widgets::dialog_runners::run_menu(&menu, profiles_list->viewport()->mapToGlobal(pos));
    if (const auto run = actions.value(chosen))
        (this->*run)();
}

} // namespace settings::pages
