// The engineering menu: the diagnostic windows and the debug settings file. It only
// reports which entry was chosen (`triggered`, the action's data an `actions`
// value); the main window carries it out. A title row shows the program's version
// and the quick buttons listed in the debug settings.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QIcon>
#include <QtWidgets/QMenu>

class QAction;
class QWidget;
class VEngineeringMenuTitle;

namespace settings {
class manager;
}

namespace utils {

class engineering_menu : public QObject
{
    Q_OBJECT

public:
    enum actions : int {
        none = 0,
        crash_application = 1,
        create_debug_configuration = 2,
        create_debug_configuration_ro = 3,
        enable_configuration_write = 4,
        events_window = 5,
        extended_debug = 6,
        info = 7,
        logs_window = 8,
        open_debug_configuration = 9,
        open_debug_configuration_directory = 10,
        styles_window = 11,
        update_debug_configuration = 12,
    };
    Q_ENUM(actions)

    // What a quick button shows for an action: the entry's icon and text, and the
    // submenu titles that lead to it.
    struct action_description {
        QIcon icon;
        QString text;
        QStringList path;
    };

    // The pop-up is a child of the parent widget; the menu object has no parent.
    // settings: where the debug settings are read (null: the program's manager).
    explicit engineering_menu(QWidget* parent, settings::manager* settings = nullptr);
    ~engineering_menu() override;

    QMenu* menu() const { return popup; }
    // The extended-debug entry's check mark from the debug settings.
    void sync_extended_debug();

    // Exact, case-sensitive; none when no action has that name.
    static actions action_from_name(const QString& name);
    static action_description describe_action(actions action);

signals:
    void triggered(QAction* action);

public slots:
    void menu_triggered(QAction* action);

private:
    QAction* add_entry(QMenu* to, const QString& text, const QIcon& icon, actions value);
    void title_button_clicked(actions action);

    QPointer<QMenu> popup;
    settings::manager* settings_source = nullptr;
    QMenu* general = nullptr;
    QMenu* debug_configuration = nullptr;
    QMenu* events = nullptr;
    QMenu* journal = nullptr;
    VEngineeringMenuTitle* title = nullptr;
    QAction* extended_debug_action = nullptr;
};

} // namespace utils

Q_DECLARE_METATYPE(utils::engineering_menu::actions)
