#include "api_fixture.h"

#include "api/user_info.h"
#include "support/test_support.h"

#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <vector>

// One client shared by eight request threads while the GUI thread expires the
// session again and again: every expiry is renewed once, whichever thread met it.
// The sanitizer builds of this test watch the session fields.
class api_client_threads_test : public QObject
{
    Q_OBJECT

private slots:
    void requests_while_the_session_is_renewed()
    {
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        auto client = apitest::signed_in(server, QStringLiteral("op"), apitest::op_password);
        QVERIFY(client);
        QVERIFY(server.clear_requests());

        constexpr int thread_count = 8;
        constexpr int max_calls = 40;
        std::atomic<bool> stop{false};
        std::atomic<int> calls{0};
        std::atomic<int> wrong{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back(QThread::create([&, t] {
                for (int n = 0; n < max_calls && !stop; ++n) {
                    // Four cameras, or none when the request met an expired session.
                    const int size = apitest::camera_count(*client, (n + t) % 2 == 0);
                    if (size != 4 && size != 0)
                        ++wrong;
                    if (client->getSessionID().size() != 32 || client->getUserInfo().max_archive_speed != 16
                        || client->getLogin() != QLatin1String("op"))
                        ++wrong;
                    ++calls;
                }
            }));
            threads.back()->start();
        }

        // Readers that do nothing else, so that nothing but the client orders
        // their reads after the renewals' writes.
        std::atomic<int> reads{0};
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back(QThread::create([&] {
                while (!stop) {
                    const QString session = client->getSessionID();
                    const bool fine = client->getUserID() == 7 && !client->changePasswordAtNextLogin()
                                      && client->getPassword() == apitest::op_password && !client->IsAccountUserAdmin();
                    if (session.size() != 32 || !fine)
                        ++wrong;
                    ++reads;
                    QThread::usleep(100);
                }
            }));
            threads.back()->start();
        }

        constexpr int expiries = 5;
        for (int i = 0; i < expiries; ++i) {
            QTest::qWait(40);
            QVERIFY(server.expire_sessions());
            QVERIFY(client->getServerAddress(true).startsWith(QLatin1String("http://")));
        }
        // The threads run on until each has had its turn: a loaded machine may not
        // have given them one within the expiries.
        QTRY_VERIFY_WITH_TIMEOUT(calls > thread_count && reads > 0, testsupport::event_deadline_ms);
        stop = true;
        for (auto& thread : threads)
            QVERIFY(thread->wait(60000));

        QCOMPARE(wrong.load(), 0);
        int logins = 0;
        for (const auto& r : server.requests())
            logins += r.path == QLatin1String("/api/login");
        QVERIFY2(logins >= 1 && logins <= expiries, qPrintable(QString::number(logins)));
        // After the last expiry one request renews the session; the next one works.
        apitest::camera_count(*client);
        QCOMPARE(apitest::camera_count(*client), 4);
    }
};

VELUNAR_TEST(api_client_threads_test)
#include "test_client_threads.moc"
