#include "db/servers.h"
#include "mainwindow/MainWindow.h"
#include "settings/manager.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

class main_window_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::isolate_user_folders(); }

    void names_the_signed_in_account()
    {
        {
            MainWindow window;
            QVERIFY(!window.parent());
            QCOMPARE(window.status_text(), QStringLiteral("Вход не выполнен"));
        }

        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("admin"),
                                              QStringLiteral("admin-pass"), error, {}, {}, 5000),
                 qPrintable(error));
        settings::manager::instance()->set_current_account(
            settings::account(server.address(), QStringLiteral("admin"), QStringLiteral("admin-pass")));

        MainWindow window;
        QCOMPARE(window.status_text(),
                 QStringLiteral("Сервер: %1\nПользователь: admin").arg(server.address()));
        QVERIFY(!window.status_text().contains(QStringLiteral("admin-pass")));
    }
};

VELUNAR_TEST(main_window_test)
#include "test_main_window.moc"
