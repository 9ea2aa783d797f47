// With the user setting "use_system_title_bar" the chrome is plain Qt, for the whole
// process, whatever the setting says later.
#include "../app/startup/modal_answers.h"
#include "settings/account.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_support.h"
#include "widgets/VFramelessDialog.h"
#include "widgets/VFramelessWindow.h"

#include <QtTest/QtTest>
#include <QtWidgets/QMessageBox>

namespace {

void use_system_title_bar(bool on)
{
    settings::manager* manager = settings::manager::instance();
    settings::user_settings next = manager->user_settings();
    next.common.use_system_title_bar = on;
    manager->set_user_settings(manager->current_account(), next);
}

} // namespace

class SystemTitleBarTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        settings::manager::instance()->set_current_account(
            settings::account(QStringLiteral("127.0.0.1:1"), QStringLiteral("user"), QStringLiteral("secret")));
        use_system_title_bar(true);
        QVERIFY(settings::manager::instance()->user_settings().common.use_system_title_bar);
    }

    void windows_keep_the_first_choice()
    {
        VFramelessWindow first;
        QVERIFY(VFramelessWindow::systemTitleBar());
        QVERIFY(!first.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!VFramelessWindow::mainWindow());

        use_system_title_bar(false);
        VFramelessWindow second;
        QVERIFY(VFramelessWindow::systemTitleBar());
        QVERIFY(!second.windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void dialogs_run_as_plain_dialogs()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Продолжить?"),
                        QMessageBox::Yes | QMessageBox::No);
        startup_test::modal_answers answers({QStringLiteral("yes")});
        // No owner is needed: the dialog runs by itself.
        QCOMPARE(VFramelessDialog::exec(&box, nullptr, nullptr, nullptr, nullptr, true, false), 0x4000);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("QMessageBox"));

        auto* view = new QWidget;
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setMinimumSize(200, 150);
        VFramelessDialog::show(view, nullptr);
        QVERIFY(view->isWindow());
        QVERIFY(view->isVisible());
        QCOMPARE(view->size(), QSize(200, 150));
        view->close();
    }
};

VELUNAR_TEST(SystemTitleBarTest)
#include "test_system_title_bar.moc"
