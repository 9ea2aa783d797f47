#include "debug/engineering_menu.h"

#include "core/utils/widgets.h"
#include "debug/VEngineeringMenuTitle.h"
#include "settings/manager.h"
#include "styling/proxies/engineering_menu.h"

#include <array>
#include <utility>

namespace utils {

namespace {

const QSize white_icon_size(24, 24);

QIcon white_icon(const QString& path)
{
    return tint_icon(QIcon(path), Qt::white, white_icon_size);
}

QString configuration_title()
{
    return engineering_menu::tr("Файл конфигурации отладки");
}

} // namespace

engineering_menu::engineering_menu(QWidget* parent, settings::manager* settings)
    : QObject(nullptr)
    , settings_source(settings ? settings : settings::manager::instance())
{
    qRegisterMetaType<engineering_menu::actions>("utils::engineering_menu::actions");
    popup = new QMenu(parent);
    popup->setObjectName(QStringLiteral("engineering_menu"));
    auto* style = new styling::proxies::engineering_menu();
    style->setParent(popup);
    popup->setStyle(style);
    connect(popup, &QMenu::triggered, this, &engineering_menu::menu_triggered);

    general = new QMenu(tr("Общее"), popup);
    general->setIcon(QIcon(QStringLiteral(":svg/build_circle.svg")));
    debug_configuration = new QMenu(configuration_title(), popup);
    debug_configuration->setIcon(QIcon(QStringLiteral(":svg/developer_mode.svg")));
    events = new QMenu(tr("События"), popup);
    events->setIcon(white_icon(QStringLiteral(":svg/sidenav/events.svg")));
    journal = new QMenu(tr("Журнал"), popup);
    journal->setIcon(QIcon(QStringLiteral(":svg/sidenav/journal.svg")));

    title = new VEngineeringMenuTitle(popup, settings_source);
    connect(title, &VEngineeringMenuTitle::button_clicked, this, &engineering_menu::title_button_clicked,
            Qt::DirectConnection);
    popup->addAction(title);
    popup->addSeparator();

    const auto entry = [this](QMenu* to, actions value) {
        const action_description description = describe_action(value);
        QIcon icon = description.icon;
        if (value == open_debug_configuration_directory)
            icon = tint_icon(icon, Qt::white, white_icon_size);
        add_entry(to, description.text, icon, value);
    };

    entry(events, events_window);
    popup->addMenu(events);
    entry(journal, logs_window);
    popup->addMenu(journal);
    popup->addSeparator();

    entry(general, styles_window);
    general->addSeparator();
    entry(general, crash_application);
    popup->addMenu(general);

    entry(debug_configuration, create_debug_configuration);
    entry(debug_configuration, create_debug_configuration_ro);
    entry(debug_configuration, update_debug_configuration);
    entry(debug_configuration, enable_configuration_write);
    debug_configuration->addSeparator();
    entry(debug_configuration, open_debug_configuration);
    entry(debug_configuration, open_debug_configuration_directory);
    popup->addMenu(debug_configuration);
    popup->addSeparator();

    extended_debug_action = add_entry(popup, describe_action(extended_debug).text, QIcon(), extended_debug);
    extended_debug_action->setCheckable(true);
    sync_extended_debug();
}

engineering_menu::~engineering_menu()
{
    // The pop-up belongs to the parent widget, which may already be gone.
    delete popup.data();
}

QAction* engineering_menu::add_entry(QMenu* to, const QString& text, const QIcon& icon, actions value)
{
    QAction* action = to->addAction(icon, text);
    action->setData(int(value));
    return action;
}

void engineering_menu::sync_extended_debug()
{
    extended_debug_action->setChecked(settings_source->extended_debug());
}

engineering_menu::actions engineering_menu::action_from_name(const QString& name)
{
    static const std::array<std::pair<const char*, actions>, 12> names{{
        {"crash_application", crash_application},
        {"create_debug_configuration", create_debug_configuration},
        {"create_debug_configuration_ro", create_debug_configuration_ro},
        {"enable_configuration_write", enable_configuration_write},
        {"events_window", events_window},
        {"extended_debug", extended_debug},
        {"info", info},
        {"logs_window", logs_window},
        {"open_debug_configuration", open_debug_configuration},
        {"open_debug_configuration_directory", open_debug_configuration_directory},
        {"styles_window", styles_window},
        {"update_debug_configuration", update_debug_configuration},
    }};
    for (const auto& [text, value] : names) {
        if (name == QLatin1String(text))
            return value;
    }
    return none;
}

engineering_menu::action_description engineering_menu::describe_action(actions action)
{
    const auto plain = [](const char* icon, const QString& text) {
        return action_description{QIcon(QString::fromLatin1(icon)), text, {}};
    };
    const auto in_configuration = [](const char* icon, const QString& text) {
        return action_description{QIcon(QString::fromLatin1(icon)), text, {configuration_title()}};
    };
    switch (action) {
    case crash_application:
        return plain(":svg/delete.svg", tr("Вызвать ошибку приложения"));
    case create_debug_configuration:
        return in_configuration(":svg/new_file.svg", tr("Создать"));
    case create_debug_configuration_ro:
        return in_configuration(":svg/new_file.svg", tr("Создать (только чтение)"));
    case enable_configuration_write:
        return in_configuration(":svg/edit.svg", tr("Разрешить запись"));
    case events_window:
        return plain(":svg/window.svg", tr("Окно событий"));
    case extended_debug:
        return action_description{QIcon(), tr("Расширенная отладка"), {}};
    case logs_window:
        return plain(":svg/window.svg", tr("Окно журнала"));
    case open_debug_configuration:
        return in_configuration(":svg/docs.svg", tr("Открыть в приложении"));
    case open_debug_configuration_directory:
        return in_configuration(":svg/sidenav/my_view_groups.svg", tr("Открыть расположение"));
    case styles_window:
        return plain(":svg/style.svg", tr("Редактор стилей"));
    case update_debug_configuration:
        return in_configuration(":svg/refresh.svg", tr("Обновить"));
    default:
        return {};
    }
}

void engineering_menu::title_button_clicked(actions action)
{
    // A quick button reaches the main window by the same path as a menu entry.
    auto* dispatched = new QAction(popup);
    dispatched->setData(int(action));
    popup->close();
    emit popup->triggered(dispatched);
    delete dispatched;
}

void engineering_menu::menu_triggered(QAction* action)
{
    emit triggered(action);
}

} // namespace utils
