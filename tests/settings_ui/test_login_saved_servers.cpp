#include "api/client.h"
#include "db/servers.h"
#include "settings/manager.h"
#include "settings/server.h"
#include "settings/user_settings.h"
#include "settings_ui/LoginDialog.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "widgets/VServerLoadingProgress.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>

#include <algorithm>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

// A process of its own: the registry starts empty, as at a real start.
class login_saved_servers_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        const QString url = server.base_url().toString() + QStringLiteral("/update");
        QFile app_file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json")));
        QVERIFY(app_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        app_file.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 3},
                                                 {QStringLiteral("updates"), QJsonObject{{QStringLiteral("url"), url}}}})
                           .toJson());
        app_file.close();
        QVERIFY(settings::manager::instance()->load({}));
    }

    // After the main server the servers saved with the account load, each shown by
    // name and ordinal; one that fails is left out.
    void saved_servers_load_after_the_sign_in()
    {
        settings::manager* settings = settings::manager::instance();
        const settings::account admin(server.address(), QStringLiteral("admin"), QStringLiteral("admin-pass"));
        settings->set_current_account(admin);
        settings::user_settings user = settings->user_settings();
        user.servers = {settings::server(QStringLiteral("5b0c8f3e-0000-4000-8000-000000000001"),
                                         settings::account(server.address(), QStringLiteral("op"),
                                                           QStringLiteral("p&ss w+rd%")),
                                         QStringLiteral("Склад")),
                        settings::server(QStringLiteral("5b0c8f3e-0000-4000-8000-000000000002"),
                                         settings::account(server.address(), QStringLiteral("fixed"),
                                                           QStringLiteral("fixed-pass")),
                                         QStringLiteral("Офис"))};
        settings->set_user_settings(admin, user);

        // The first saved server's sign-in is held a moment, so the sampling below
        // sees its line however busy the machine is.
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/api/login"))
                                    .form(QStringLiteral("Login"), QStringLiteral("op"))
                                    .delay(3000)
                                    .count(1)));

        LoginDialog dialog;
        auto* progress = dialog.findChild<VServerLoadingProgress*>(QStringLiteral("progress"));
        QStringList shown;
        QTimer poll;
        int ticks = 0;
        connect(&poll, &QTimer::timeout, [&] {
            const QString text = progress->text();
            if (shown.isEmpty() || shown.last() != text)
                shown << text;
            if (++ticks > 2000)
                dialog.done(QDialog::Rejected);
        });
        poll.start(10);
        QVERIFY(dialog.exec_login(true, QString()));
        // Sampled every 10 ms: the first server may already show its percentage.
        const bool first_shown = std::any_of(shown.cbegin(), shown.cend(), [](const QString& text) {
            return text.startsWith(QStringLiteral("Склад (1 из 2)"));
        });
        QVERIFY2(first_shown, qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(progress->text(), QStringLiteral("Офис (2 из 2)"));
        QStringList logins;
        for (const db::server* s : db::servers::instance()->list())
            logins << s->api()->getLogin();
        QCOMPARE(logins, (QStringList{QStringLiteral("admin"), QStringLiteral("op")}));
    }
};

VELUNAR_TEST(login_saved_servers_test)
#include "test_login_saved_servers.moc"
