#include "settings/manager.h"
#include "settings_ui/LoginDialog.h"
#include "support/test_support.h"
#include "widgets/VWebBrowserDialog.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

// The sync page opens in the login window's browser dialog on the current account's
// server (loopback addresses only: the pages never load).
class login_sync_page_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        // No update check leaves the machine.
        QFile app_file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velunar.app.json")));
        QVERIFY(app_file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QJsonObject updates{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:1/update")},
                                  {QStringLiteral("enabled"), false}};
        app_file.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 3},
                                                 {QStringLiteral("updates"), updates},
                                                 {QStringLiteral("local_registrator"), true}})
                           .toJson());
        app_file.close();
        QVERIFY(settings::manager::instance()->load({}));
    }

    void sync_page_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("opened");
        QTest::newRow("bare") << QStringLiteral("127.0.0.1:1") << QStringLiteral("http://127.0.0.1:1/site/sync");
        QTest::newRow("https") << QStringLiteral("https://127.0.0.1:1") << QStringLiteral("https://127.0.0.1:1/site/sync");
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:1") << QStringLiteral("http://127.0.0.1:1/site/sync");
        QTest::newRow("no account") << QString() << QStringLiteral("http://127.0.0.1/site/sync");
    }

    void sync_page()
    {
        QFETCH(QString, server);
        QFETCH(QString, opened);
        settings::manager::instance()->set_current_account(
            server.isEmpty() ? settings::account() : settings::account(server, QStringLiteral("op"), QString()));
        LoginDialog dialog;
        QString requested;
        QString title;
        bool maximized = false;
        bool sync_shown = false;
        QTimer poll;
        int ticks = 0;
        connect(&poll, &QTimer::timeout, [&] {
            if (++ticks > 2000) {
                dialog.done(QDialog::Rejected);
                return;
            }
            auto* browser = dialog.findChild<VWebBrowserDialog*>();
            if (browser && browser->isVisible()) {
                requested = browser->view()->page()->requestedUrl().toString();
                title = browser->windowTitle();
                maximized = browser->isMaximized();
                browser->reject();
                dialog.reject();
                poll.stop();
                return;
            }
            if (ticks == 2) {
                auto* sync = dialog.findChild<QPushButton*>(QStringLiteral("sync_btn"));
                sync_shown = sync->isVisible();
                QMetaObject::invokeMethod(sync, "click", Qt::QueuedConnection);
            }
        });
        poll.start(10);
        QVERIFY(!dialog.exec_login(false, QString()));
        QVERIFY(sync_shown);
        QCOMPARE(requested, opened);
        QCOMPARE(title, QStringLiteral("Cинхронизация"));
        QVERIFY(maximized);
    }
};

VELUNAR_TEST(login_sync_page_test)
#include "test_login_sync_page.moc"
