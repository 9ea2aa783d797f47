// The preview cache: one picture per camera, aged out on the cache's clock, its
// memory counted.
#include "core/utils/manual_clock.h"
#include "db/preview_cache.h"
#include "support/qt_output.h"
#include "support/test_support.h"

#include <QtGui/QPainter>
#include <QtTest/QtTest>

using db::cache::preview;

namespace {

QPixmap picture(int width, int height, Qt::GlobalColor color = Qt::red)
{
    QPixmap out(width, height);
    out.fill(color);
    return out;
}

const common::camera::ident camera(QString(), 5);

} // namespace

class preview_cache_test : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        clock = std::make_unique<utils::manual_clock>();
        cache = std::make_unique<preview>(clock.get());
    }

    void replaces_and_counts()
    {
        const QPixmap first = picture(10, 10);
        const QPixmap second = picture(20, 10, Qt::blue);
        cache->insert(camera, first);
        cache->insert(camera, second);
        QCOMPARE(cache->count(), 1);
        QCOMPARE(cache->memory(), preview::picture_memory(second));
        QCOMPARE(cache->get(camera).toImage(), second.toImage());
        QVERIFY(cache->get(common::camera::ident(QString(), 6)).isNull());

        // The same number on two servers is two cameras.
        cache->insert(common::camera::ident(QStringLiteral("{b}"), 5), first);
        QCOMPARE(cache->count(), 2);
        QCOMPARE(cache->memory(), preview::picture_memory(first) + preview::picture_memory(second));
    }

    void memory_of_a_picture()
    {
        const QPixmap full = picture(1920, 1080);
        QCOMPARE(full.depth(), 32);
        QCOMPARE(preview::picture_memory(full), qint64(8294400));
    }

    // Expired at 5 min 1 s; counted until the next clean-up of the timer.
    void ages_out()
    {
        cache->insert(camera, picture(10, 10));
        clock->advance(5 * 60 * 1000);
        QVERIFY(!cache->get(camera).isNull());
        clock->advance(1000);
        QVERIFY(cache->get(camera).isNull());
        QCOMPARE(cache->count(), 1);
        QVERIFY(cache->memory() > 0);
        clock->advance(preview::cleanup_interval_ms);
        QCOMPARE(cache->count(), 0);
        QCOMPARE(cache->memory(), qint64(0));
    }

    void lifetime()
    {
        testsupport::qt_output qt_lines;
        const int runs = cache->cleanup_runs();
        cache->set_max_lifecycle(10);
        cache->set_max_lifecycle(10);
        QCOMPARE(cache->cleanup_runs(), runs + 1);
        QVERIFY(qt_lines.lines(QtWarningMsg).isEmpty());

        cache->set_max_lifecycle(11);
        cache->set_max_lifecycle(0);
        QCOMPARE(cache->cleanup_runs(), runs + 1);
        const QStringList warnings = qt_lines.lines(QtWarningMsg);
        QCOMPARE(warnings.size(), 2);
        QVERIFY(warnings.at(0).startsWith("[cache::set_max_lifecycle] Invalid minute count: "));
        QVERIFY(warnings.at(0).endsWith(" 11"));
        QVERIFY(warnings.at(1).endsWith(" 0"));
        QCOMPARE(cache->get_max_lifecycle(), preview::duration(std::chrono::minutes(10)));

        // The ten minutes hold.
        cache->insert(camera, picture(10, 10));
        clock->advance(9 * 60 * 1000);
        QVERIFY(!cache->get(camera).isNull());
        // A shorter lifetime cleans up at once.
        cache->set_max_lifecycle(2);
        QCOMPARE(cache->count(), 0);
    }

    void off_and_on()
    {
        cache->insert(camera, picture(10, 10));
        cache->set_enabled(false);
        QCOMPARE(cache->count(), 0);
        QCOMPARE(cache->memory(), qint64(0));
        cache->insert(camera, picture(10, 10));
        QCOMPARE(cache->count(), 0);
        QVERIFY(cache->get(camera).isNull());
        cache->set_enabled(true);
        QCOMPARE(cache->count(), 0);
        QCOMPARE(cache->memory(), qint64(0));
    }

    // Readers on other threads while the GUI thread stores and tunes.
    void threads()
    {
        std::atomic<bool> stop{false};
        QList<QThread*> readers;
        for (int i = 0; i < 4; ++i) {
            readers.append(QThread::create([&] {
                while (!stop)
                    cache->get(camera);
            }));
            readers.last()->start();
        }
        for (int i = 0; i < 200; ++i) {
            cache->insert(camera, picture(4, 4));
            cache->set_max_lifecycle(1 + i % 10);
            cache->set_enabled(i % 7 != 0);
        }
        stop = true;
        for (QThread* t : readers) {
            QVERIFY(t->wait(testsupport::event_deadline_ms));
            delete t;
        }
    }

private:
    std::unique_ptr<utils::manual_clock> clock;
    std::unique_ptr<preview> cache;
};

VELUNAR_TEST(preview_cache_test)
#include "test_preview_cache.moc"
