#include "api/auth_events.h"
#include "support/test_support.h"

#include <QtCore/QThread>
#include <QtTest/QtTest>

class api_auth_events_test : public QObject
{
    Q_OBJECT

private slots:
    void context_validity_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("valid");
        QTest::newRow("both") << "127.0.0.1:8080" << "abc" << true;
        QTest::newRow("no session") << "127.0.0.1:8080" << QString() << false;
        QTest::newRow("no address") << QString() << "abc" << false;
    }

    void context_validity()
    {
        QFETCH(QString, address);
        QFETCH(QString, session);
        QFETCH(bool, valid);
        api::password_change_context context;
        context.server_address = address;
        context.session_id = session;
        QCOMPARE(context.is_valid(), valid);
    }

    // Raised on a pool thread, the notice reaches a receiver on the main thread
    // there, queued, with its context.
    void delivered_queued_to_the_main_thread()
    {
        QVERIFY(api::auth_events::instance()->thread() == qApp->thread());
        api::password_change_context sent;
        sent.reason = 1;
        sent.server_address = QStringLiteral("127.0.0.1:8080");
        sent.login = QStringLiteral("op");
        sent.session_id = QStringLiteral("0123456789abcdef");

        QObject receiver;
        QList<api::password_change_context> received;
        QThread* receiving_thread = nullptr;
        connect(api::auth_events::instance(), &api::auth_events::password_change_required, &receiver,
                [&](const api::password_change_context& context) {
                    received.append(context);
                    receiving_thread = QThread::currentThread();
                });

        std::unique_ptr<QThread> worker(
            QThread::create([sent] { emit api::auth_events::instance()->password_change_required(sent); }));
        worker->start();
        QVERIFY(worker->wait(testsupport::event_deadline_ms));
        QVERIFY(received.isEmpty()); // not yet: it waits in the main thread's queue
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(receiving_thread, qApp->thread());
        QCOMPARE(received.first().reason, 1);
        QCOMPARE(received.first().server_address, sent.server_address);
        QCOMPARE(received.first().login, sent.login);
        QCOMPARE(received.first().session_id, sent.session_id);
    }
};

VELUNAR_TEST(api_auth_events_test)
#include "test_auth_events.moc"
