#include "api/client.h"
#include "app/logs/journal.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/server.h"
#include "settings/user_settings.h"
#include "settings_ui/LoginDialog.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <functional>

namespace {

const QString op_password = QStringLiteral("p&ss w+rd%");
const QString admin_password = QStringLiteral("admin-pass");
const QString wrong_password = QStringLiteral("Wr0ng-Secret");

settings::manager* settings_manager()
{
    return settings::manager::instance();
}

// Makes the account current (stored first) with the user's automatic sign-in switch.
void make_current(const settings::account& account, bool autologin)
{
    settings_manager()->add_account(account);
    settings_manager()->set_current_account(account);
    settings::user_settings user = settings_manager()->user_settings();
    user.common.autologin = autologin;
    settings_manager()->set_user_settings(account, user);
}

int login_requests(testsupport::test_server& server)
{
    int count = 0;
    for (const testsupport::logged_request& r : server.requests())
        count += r.path.compare(QStringLiteral("/api/login"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

} // namespace

class login_dialog_test : public QObject
{
    Q_OBJECT

private:
    testsupport::test_server server;

    // Runs exec_login; while the dialog shows, step runs on every tick (10 ms) until it
    // answers true. A dialog still open after 10 s is closed (the result is then false).
    bool run(LoginDialog& dialog, bool force_login, const QString& connection, std::function<bool(int tick)> step)
    {
        QTimer poll;
        poll.setInterval(10);
        int tick = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!dialog.isVisible())
                return;
            ++tick;
            if (step && step(tick))
                step = nullptr;
            if (tick > 1000)
                dialog.done(QDialog::Rejected);
        });
        poll.start();
        return dialog.exec_login(force_login, connection);
    }

    QString connection(const QString& login, const QString& password) const
    {
        return QStringLiteral("%1:%2@%3").arg(login, password, server.address());
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        // The dialog's first show creates the updater, which checks at once: point it
        // at the test server, never at the service.
        const QString url = server.base_url().toString() + QStringLiteral("/update");
        QJsonObject updates{{QStringLiteral("url"), url}};
        QFile app_file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json")));
        QVERIFY(app_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        app_file.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 3}, {QStringLiteral("updates"), updates}}).toJson());
        app_file.close();
        QVERIFY(settings_manager()->load({}));
    }

    void init()
    {
        settings_manager()->set_current_account(settings::account());
        QVERIFY(server.clear_requests());
    }

    void connection_with_force_login_signs_in()
    {
        LoginDialog dialog;
        QVERIFY(run(dialog, true, connection(QStringLiteral("op"), op_password), {}));

        const db::server* main_server = db::servers::instance()->find(QString());
        QVERIFY(main_server);
        QCOMPARE(main_server->api()->getLogin(), QStringLiteral("op"));
        QCOMPARE(main_server->api()->getServerAddress(false), server.address());

        const settings::account current = settings_manager()->current_account();
        QCOMPARE(current.login, QStringLiteral("op"));
        QCOMPARE(current.server, server.address());
        QCOMPARE(current.password(), op_password);
        bool stored = false;
        for (const settings::account& a : settings_manager()->stored_accounts(server.address()))
            stored = stored || settings::account::same_login(a, current);
        QVERIFY(stored);
    }

    // When the dialog presses login by itself on its first show.
    void presses_login_by_itself_data()
    {
        QTest::addColumn<bool>("force_login");
        QTest::addColumn<bool>("autologin");
        QTest::addColumn<QString>("password"); // of the current account "admin"
        QTest::addColumn<bool>("pressed");
        QTest::newRow("forced, complete account") << true << false << admin_password << true;
        QTest::newRow("user's automatic sign-in") << false << true << admin_password << true;
        QTest::newRow("no automatic sign-in") << false << false << admin_password << false;
        QTest::newRow("forced, no saved password") << true << true << QString() << false;
    }

    void presses_login_by_itself()
    {
        QFETCH(bool, force_login);
        QFETCH(bool, autologin);
        QFETCH(QString, password);
        QFETCH(bool, pressed);
        make_current(settings::account(server.address(), QStringLiteral("admin"), password), autologin);

        LoginDialog dialog;
        // Well after the first show's next turn: a press would have happened by now.
        const bool signed_in = run(dialog, force_login, QString(), [&](int tick) {
            if (tick < 5 || !dialog.findChild<QPushButton*>(QStringLiteral("login_button"))->isEnabled())
                return false;
            dialog.reject();
            return true;
        });
        QCOMPARE(signed_in, pressed);
        QCOMPARE(login_requests(server), pressed ? 1 : 0);
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("login_edit"))->text(), QStringLiteral("admin"));
    }

    void wrong_password_stays_open()
    {
        make_current(settings::account(server.address(), QStringLiteral("admin"), admin_password), false);
        const int servers = db::servers::instance()->list().size();
        LoginDialog dialog;
        QString shown;
        bool open = false;
        const bool signed_in = run(dialog, true, connection(QStringLiteral("op"), wrong_password), [&](int) {
            auto* error = dialog.findChild<QLabel*>(QStringLiteral("error_label"));
            auto* button = dialog.findChild<QPushButton*>(QStringLiteral("login_button"));
            if (!error->isVisible() || error->text().isEmpty() || !button->isEnabled())
                return false;
            shown = error->text();
            open = dialog.isVisible();
            dialog.reject();
            return true;
        });
        QVERIFY(!signed_in);
        QVERIFY(open);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(login_requests(server), 1);
        QCOMPARE(db::servers::instance()->list().size(), servers);
        QCOMPARE(settings_manager()->current_account().login, QStringLiteral("admin"));
    }

    // The launcher hands an account over while the dialog is open.
    void autologin_while_open()
    {
        LoginDialog dialog;
        const bool signed_in = run(dialog, false, QString(), [&](int) {
            dialog.autologin(settings::account(server.address(), QStringLiteral("admin"), admin_password));
            return true;
        });
        QVERIFY(signed_in);
        QCOMPARE(settings_manager()->current_account().login, QStringLiteral("admin"));
        QCOMPARE(settings_manager()->current_account().password(), admin_password);
    }

    // An account handed over during a failing sign-in signs in right after it.
    void autologin_during_a_sign_in()
    {
        QVERIFY(server.add_rule(QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/login")},
                                            {QStringLiteral("delay_ms"), 300}}));
        LoginDialog dialog;
        const bool signed_in = run(dialog, true, connection(QStringLiteral("op"), wrong_password), [&](int) {
            if (dialog.findChild<QPushButton*>(QStringLiteral("login_button"))->isEnabled())
                return false;
            dialog.autologin(settings::account(server.address(), QStringLiteral("admin"), admin_password));
            return true;
        });
        QVERIFY(signed_in);
        QCOMPARE(login_requests(server), 2);
        QCOMPARE(settings_manager()->current_account().login, QStringLiteral("admin"));
    }

    // After the sign-in the registry connects the servers saved with the account.
    void saved_servers_join_after_sign_in()
    {
        const settings::account admin(server.address(), QStringLiteral("admin"), admin_password);
        make_current(admin, false);
        const QString guid = QStringLiteral("{5a5a5a5a-0000-4000-8000-000000000001}");
        settings::user_settings user = settings_manager()->user_settings();
        user.servers = {settings::server(guid, settings::account(server.address(), QStringLiteral("op"), op_password),
                                         QStringLiteral("Запасной"))};
        settings_manager()->set_user_settings(admin, user);
        QVERIFY(!db::servers::instance()->find(guid));

        LoginDialog dialog;
        QVERIFY(run(dialog, true, QString(), {}));
        const db::server* saved = db::servers::instance()->find(guid);
        QVERIFY(saved);
        QCOMPARE(saved->display_name(), QStringLiteral("Запасной"));
        QCOMPARE(saved->api()->getLogin(), QStringLiteral("op"));
        QCOMPARE(login_requests(server), 2);
    }

    void journal_never_holds_passwords()
    {
        const QList<logs::record> records = logs::journal::instance()->last_records(1000000);
        QVERIFY(!records.isEmpty());
        const QStringList secrets{op_password, admin_password, wrong_password,
                                  QString::fromLatin1(QUrl::toPercentEncoding(op_password))};
        for (const logs::record& r : records) {
            const QString text = logs::record_to_log_text(r, false);
            for (const QString& secret : secrets)
                QVERIFY2(!text.contains(secret), qPrintable(text));
        }
    }
};

VELUNAR_TEST(login_dialog_test)
#include "test_login_dialog.moc"
