#include "core/mixins/cache_storage.h"
#include "core/utils/manual_clock.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using namespace std::chrono;

namespace {

// A store of time-stamped entries that expire by age.
class stamp_store : public mixins::cache_storage
{
public:
    explicit stamp_store(bool tracking)
        : tracking(tracking)
    {
    }
    QList<record> params() const override { return standard_params(); }
    qint64 count() override
    {
        std::lock_guard<std::mutex> lock(data_mutex);
        return entries.size();
    }
    bool lifecycle_supported() const override { return true; }
    bool memory_tracking() const override { return tracking; }
    QList<record> counters() override { return standard_counters(count()); }

    void add()
    {
        std::lock_guard<std::mutex> lock(data_mutex);
        time_point stamp;
        touch(stamp);
        entries.append(stamp);
        memory_used += 100;
    }
    bool is_expired(time_point stamp, duration lifetime) const { return expired(stamp, lifetime); }
    void start_timer(int ms) { cleanup_timer.start(ms); }

    int cleanups = 0;

protected:
    void do_clear() override
    {
        entries.clear();
        memory_used = 0;
    }
    void cleanup() override
    {
        ++cleanups;
        const duration lifetime = get_max_lifecycle();
        if (lifetime == duration::zero())
            return;
        for (int i = entries.size() - 1; i >= 0; --i) {
            if (expired(entries.at(i), lifetime)) {
                entries.removeAt(i);
                memory_used -= 100;
            }
        }
    }

private:
    bool tracking;
    QList<time_point> entries;
};

} // namespace

class cache_storage_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::use_russian_locale(); }

    void texts_of_a_new_store()
    {
        stamp_store store(false);
        QCOMPARE(store.max_count_text(), QStringLiteral("максимальное"));
        QCOMPARE(store.lifecycle_text(), QStringLiteral("5 минут"));
        QCOMPARE(store.memory_text(), QStringLiteral("н/д"));
        const auto params = store.params();
        QCOMPARE(params.size(), 3);
        QCOMPARE(params.at(0).name, QStringLiteral("max_count"));
        QCOMPARE(params.at(0).caption, QStringLiteral("Максимально записей"));
        QCOMPARE(params.at(1).caption, QStringLiteral("Время жизни записи"));
        QCOMPARE(params.at(2).caption, QStringLiteral("Подсчёт занимаемой памяти"));
        QCOMPARE(params.at(2).value, QStringLiteral("отключено"));
    }

    void lifecycle_text_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << QStringLiteral("отключено");
        QTest::newRow("1") << 1 << QStringLiteral("1 минута");
        QTest::newRow("2") << 2 << QStringLiteral("2 минуты");
        QTest::newRow("5") << 5 << QStringLiteral("5 минут");
        QTest::newRow("11") << 11 << QStringLiteral("11 минут");
        QTest::newRow("21") << 21 << QStringLiteral("21 минута");
    }
    void lifecycle_text()
    {
        QFETCH(int, minutes);
        QFETCH(QString, expected);
        stamp_store store(true);
        store.set_max_lifecycle(minutes);
        QCOMPARE(store.lifecycle_text(), expected);
    }

    void max_count_text()
    {
        stamp_store store(true);
        store.set_max_count(0);
        QCOMPARE(store.max_count_text(), QStringLiteral("0"));
        store.set_max_count(12000);
        QCOMPARE(store.max_count_text(), QStringLiteral("12\u00a0000"));
        store.set_max_count(-1);
        QCOMPARE(store.max_count_text(), QStringLiteral("максимальное"));
    }

    void memory_and_clear()
    {
        stamp_store store(true);
        store.add();
        store.add();
        QCOMPARE(store.memory(), 200);
        QCOMPARE(store.memory_text(), QStringLiteral("200 байт"));
        QCOMPARE(store.counters().at(0).value, QStringLiteral("2 записи"));
        store.clear();
        QCOMPARE(store.count(), 0);
        QCOMPARE(store.memory(), 0);
    }

    void expiry_is_strict()
    {
        stamp_store store(true);
        utils::manual_clock clock;
        store.set_clock(&clock);
        const auto base = store.now();
        clock.advance(5 * 60 * 1000);
        QVERIFY(!store.is_expired(base, minutes(5)));
        clock.advance(1);
        QVERIFY(store.is_expired(base, minutes(5)));
    }

    void timer_cleans_up_on_its_thread()
    {
        stamp_store store(true);
        utils::manual_clock clock;
        store.set_clock(&clock);
        store.set_max_lifecycle(1);
        store.add();
        clock.advance(2 * 60 * 1000);
        store.add();
        store.start_timer(1);
        QTRY_VERIFY_WITH_TIMEOUT(store.cleanups > 0, testsupport::event_deadline_ms);
        QCOMPARE(store.count(), 1);
        QCOMPARE(store.memory(), 100);
    }
};

VELUNAR_TEST(cache_storage_test)
#include "test_cache_storage.moc"
