#include "../app/startup/modal_answers.h"
#include "../events/journal_fixture.h"
#include "mainwindow_fixture.h"
#include "events/VAlarmMonitor.h"
#include "events/VAlarmMonitorPanel.h"
#include "mainwindow/MainWindow.h"
#include "settings_ui/SettingsWindow.h"

#include <QtCore/QPointer>
#include <QtTest/QtTest>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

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
        monitor->set_alarm_monitor(config);

        QPointer<QWidget> parent;
        int page = -1;
        QVariant data;
        QList<int> pages;
        startup_test::modal_answers answers({"accept"});
        answers.set_inspector([&](QWidget* shown) {
            if (auto* settings = qobject_cast<SettingsWindow*>(shown)) {
                parent = settings->parentWidget();
                page = settings->current_page();
                data = settings->page_data();
                pages = settings->allowed_pages();
            }
        });
        monitor->panel()->settings_button()->click();
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("SettingsWindow"));
        QCOMPARE(answers.seen.first().title, QStringLiteral("Настройки"));
        QCOMPARE(parent.data(), static_cast<QWidget*>(monitor->body()));
        QCOMPARE(page, 3);
        QCOMPARE(data.toInt(), 5);
        QCOMPARE(pages, QList<int>{3});
        QVERIFY(monitor->body()->findChildren<SettingsWindow*>().isEmpty());
    }
};

VELUNAR_TEST(main_window_alarm_test)
#include "test_main_window_alarm.moc"
