// The registry read from eight threads while the GUI thread adds, renames and
// removes servers and its timers move the clocks and check availability. The
// sanitizer builds of this test watch the list, the server clocks and names.
#include "db_fixture.h"

#include "api/client.h"
#include "core/utils/manual_clock.h"
#include "db/servers.h"
#include "settings/account.h"

#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <vector>

class registry_threads_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(db::servers::instance()); }

    void find_while_servers_come_and_go()
    {
        dbtest::server_over_fixture main_server, further;
        dbtest::fixture files;
        files.unavailable = dbtest::unavailable_entries({2});
        QVERIFY2(main_server.start(files), qPrintable(main_server.error_text()));
        QVERIFY2(further.start(files), qPrintable(further.error_text()));
        dbtest::settings_place place(dbtest::op_account(main_server.address()));
        utils::manual_clock clock;
        db::servers registry(place.manager.get(), &clock);
        QVERIFY(dbtest::add_op(registry, QString(), main_server.address()));
        registry.start({});

        constexpr int thread_count = 8;
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        std::atomic<int> reads{0};
        std::atomic<int> further_seen{0};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back(QThread::create([&] {
                while (!stop) {
                    db::server* main = registry.find(QString());
                    if (!main || !main->ident().isEmpty() || !main->server_time().isValid()
                        || main->api()->getLogin() != QLatin1String("op"))
                        ++wrong;
                    for (const QString& ident : registry.idents()) {
                        // It may be gone by now; a pointer found stays usable.
                        if (db::server* s = registry.find(common::camera::ident(ident, 1))) {
                            if (s->ident() != ident || s->display_name().isEmpty())
                                ++wrong;
                            if (!ident.isEmpty())
                                ++further_seen;
                        }
                        registry.server_time(ident);
                    }
                    registry.for_each([&](db::server* s) {
                        if (s->name() == QLatin1String("broken"))
                            ++wrong;
                        return true;
                    });
                    registry.unavailable_cameras();
                    ++reads;
                }
            }));
            threads.back()->start();
        }

        constexpr int rounds = 12;
        for (int round = 0; round < rounds; ++round) {
            QString ident;
            QVERIFY(dbtest::add_op(registry, QString(), further.address(), &ident));
            registry.rename(ident, QStringLiteral("Второй %1").arg(round));
            // Clock ticks and, a second after the add, the targeted check.
            clock.advance(1000);
            registry.remove(ident);
            clock.advance(1000);
        }
        stop = true;
        for (auto& thread : threads)
            QVERIFY(thread->wait(60000));

        QCOMPARE(wrong.load(), 0);
        QVERIFY(reads.load() > 0);
        QCOMPARE(registry.idents(), QStringList{QString()});
        registry.stop();
        qInfo("reads %d, further servers seen %d", reads.load(), further_seen.load());
    }
};

VELUNAR_TEST(registry_threads_test)
#include "test_registry_threads.moc"
