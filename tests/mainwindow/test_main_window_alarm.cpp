#include "../app/startup/modal_answers.h"
#include "../events/journal_fixture.h"
#include "mainwindow_fixture.h"
#include "events/VAlarmMonitor.h"
#include "events/VAlarmMonitorPanel.h"
#include "mainwindow/MainWindow.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/SettingsWindow.h"
#include "settings_ui/VSettingsPage.h"
#include "settings_ui/pages/VSettingsPageAlarmMonitor.h"

#include <QtCore/QPointer>
#include <QtTest/QtTest>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

namespace {

// The objects added as children of the watched widget (while they are made, so by
// address only).
class child_watch : public QObject
{
public:
    QList<const QObject*> added;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            added << static_cast<QChildEvent*>(event)->child();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class main_window_alarm_test : public QObject
{
    Q_OBJECT

    journaltest::servers servers;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
        QVERIFY2(servers.add_a(error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        QVERIFY(journaltest::settle());
        mainwindowtest::clear_registry();
    }

    // The alarm monitor is the first section; its settings button opens a settings
    // window over the screen's body on the alarm monitor page of that monitor, for
    // that call only.
    void settings_window_of_the_screen()
    {
        MainWindow window;
        VAlarmMonitor* monitor = window.alarmMonitor();
        QVERIFY(monitor);
        QCOMPARE(window.sections()->widget(0), static_cast<QWidget*>(monitor));
        common::alarm_monitor config;
        config.id = 5;
        config.name = QStringLiteral("Экран 5");
        monitor->set_alarm_monitor(config);
        // The page shows the screens of the user settings: this one among them.
        settings::manager* manager = settings::manager::instance();
        const settings::user_settings before = manager->user_settings();
        settings::user_settings with_screen = before;
        with_screen.alarm_monitors << config;
        QVERIFY(manager->set_user_settings(manager->current_account(), with_screen));

        // The window is made with the screen's body as parent (the run then hosts it
        // in a frameless window of its own).
        child_watch made_on_body;
        monitor->body()->installEventFilter(&made_on_body);
        bool made_on_body_first = false;
        int page = -1;
        int selected = -1;
        QStringList rows;
        startup_test::modal_answers answers({"accept"});
        answers.set_inspector([&](QWidget* shown) {
            auto* settings = qobject_cast<SettingsWindow*>(shown);
            if (!settings)
                settings = shown->findChild<SettingsWindow*>();
            if (!settings)
                return;
            made_on_body_first = made_on_body.added.contains(settings);
            auto* current = qobject_cast<settings::VSettingsPage*>(settings->page_stack()->currentWidget());
            page = current ? static_cast<int>(current->ident()) : 0;
            auto* alarm = qobject_cast<settings::pages::VSettingsPageAlarmMonitor*>(
                settings->page(settings::ui::page_ident::alarm_monitor));
            selected = alarm ? alarm->selected_monitor() : -1;
            const QAbstractItemModel* tree = settings->nav_view()->model();
            for (int row = 0; row < tree->rowCount(); ++row)
                rows << tree->index(row, 0).data().toString();
        });
        monitor->panel()->settings_button()->click();
        monitor->body()->removeEventFilter(&made_on_body);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("SettingsWindow"));
        QCOMPARE(answers.seen.first().title, QStringLiteral("Настройки"));
        QVERIFY(made_on_body_first);
        QCOMPARE(page, 3);
        QCOMPARE(selected, 5);
        QCOMPARE(rows, QStringList{QStringLiteral("Тревожный экран")});
        QVERIFY(monitor->body()->findChildren<SettingsWindow*>().isEmpty());
        QVERIFY(manager->set_user_settings(manager->current_account(), before));
    }
};

VELUNAR_TEST(main_window_alarm_test)
#include "test_main_window_alarm.moc"
