// With the system window frame ("use_system_title_bar") the settings window runs as a
// plain dialog, once per run.
#include "../app/startup/modal_answers.h"

#include "settings/account.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/SettingsWindow.h"
#include "settings_ui/VSettingsPage.h"
#include "support/test_support.h"
#include "widgets/VFramelessWindow.h"

#include <QtTest/QtTest>
#include <QtWidgets/QStackedWidget>

class settings_window_system_frame_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        settings::manager* manager = settings::manager::instance();
        manager->set_current_account(
            settings::account(QStringLiteral("127.0.0.1:1"), QStringLiteral("user"), QStringLiteral("secret")));
        settings::user_settings next = manager->user_settings();
        next.common.use_system_title_bar = true;
        manager->set_user_settings(manager->current_account(), next);
        VFramelessWindow first;
        QVERIFY(VFramelessWindow::systemTitleBar());
    }

    void runs_once_as_a_plain_dialog_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("saved") << QStringLiteral("accept") << 1;
        QTest::newRow("cancelled") << QStringLiteral("reject") << 0;
        QTest::newRow("closed") << QStringLiteral("close") << 0;
    }

    void runs_once_as_a_plain_dialog()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        SettingsWindow window;
        bool plain = false;
        bool common_shown = false;
        startup_test::modal_answers answers({action});
        answers.set_inspector([&](QWidget* shown) {
            plain = shown == &window && window.isWindow();
            common_shown = window.page_stack()->currentWidget() == static_cast<QWidget*>(window.page(settings::ui::page_ident::common));
        });
        QCOMPARE(window.exec(), result);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("SettingsWindow"));
        QVERIFY(plain);
        QVERIFY(common_shown);
        QVERIFY(!window.tick_timer()->isActive());
    }
};

VELUNAR_TEST(settings_window_system_frame_test)
#include "test_settings_window_system_frame.moc"
