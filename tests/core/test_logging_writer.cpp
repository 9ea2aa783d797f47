#include "core/logs/journal.h"
#include "core/mixins/logging/writer.h"
#include "support/stepped_clock.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

using namespace std::chrono;
using logs::message_level;

namespace {

logs::record last_record()
{
    return logs::journal::instance()->last_records(1).first();
}

} // namespace

class logging_writer_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { logs::journal::instance()->set_stdout_enabled(false); }

    void front_ends_fill_the_record()
    {
        mixins::logging::writer w(logs::category::downloads, QStringLiteral("N"));
        const qint64 id = w.info(QStringLiteral("start_download"), QStringLiteral("go"));
        QVERIFY(id > 0);
        const logs::record r = last_record();
        QCOMPARE(r.id, id);
        QCOMPARE(r.level, message_level::info);
        QCOMPARE(r.category, int(logs::category::downloads));
        QCOMPARE(r.source, QStringLiteral("N"));
        QCOMPARE(r.function, QStringLiteral("start_download"));
        QCOMPARE(r.flags, int(logs::flag::merge));
        QCOMPARE(w.source_text(), QStringLiteral("Downloads/N"));

        w.set_log_name(QStringLiteral("M"));
        w.error_lines(QStringLiteral("f"), {QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(last_record().source, QStringLiteral("M"));
        QCOMPARE(last_record().level, message_level::error);
        QCOMPARE(last_record().lines.size(), 2);

        const qint64 request = w.debug(QStringLiteral("post"), QStringLiteral("posted"), logs::flag::show_id);
        QVERIFY(w.update_record(request, QStringLiteral("answered")));
        QCOMPARE(logs::journal::instance()->get_record(request).lines, QStringList{QStringLiteral("answered")});
        w.warning_nofunc(QStringLiteral("w"));
        QCOMPARE(last_record().function, QString());
        QCOMPARE(last_record().level, message_level::warning);
    }

    void measure_without_spots()
    {
        testsupport::stepped_clock clock;
        mixins::logging::writer w(logs::category::view, QStringLiteral("grid"));
        w.set_measure_clock(&clock);
        w.measure_begin(QStringLiteral("open_view"));
        clock.advance_us(12346);
        w.measure_end(QStringLiteral("open_view"));
        const logs::record r = last_record();
        QCOMPARE(r.level, message_level::perf);
        QCOMPARE(r.function, QStringLiteral("open_view"));
        QCOMPARE(r.lines, QStringList{QStringLiteral("\"open_view\": 12.346 ms")});
    }

    void measure_spots_are_aligned()
    {
        testsupport::stepped_clock clock;
        mixins::logging::writer w(logs::category::view, QString());
        w.set_measure_clock(&clock);
        w.measure_begin(QStringLiteral("m"));
        clock.advance_us(1500);
        w.measure_spot(QStringLiteral("m"), QStringLiteral("a"));
        clock.advance_us(1234);
        w.measure_spot(QStringLiteral("m"), QStringLiteral("long"));
        w.measure_end(QStringLiteral("m"));
        const QStringList lines = last_record().lines;
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("Spot \"a\":      1.500 ms,    +1.500 ms"));
        QCOMPARE(lines.at(1), QStringLiteral("Spot \"long\":   2.734 ms,    +1.234 ms"));
        QCOMPARE(lines.at(2), QStringLiteral("Total:         2.734 ms"));
        // The millisecond columns end at the same position.
        QCOMPARE(lines.at(0).indexOf(QStringLiteral(" ms,")), lines.at(1).indexOf(QStringLiteral(" ms,")));
    }

    void unknown_and_restarted_measures()
    {
        testsupport::stepped_clock clock;
        mixins::logging::writer w(logs::category::view, QString());
        w.set_measure_clock(&clock);
        const qint64 last = last_record().id;
        w.measure_spot(QStringLiteral("never"), QStringLiteral("s"));
        w.measure_end(QStringLiteral("never"));
        QCOMPARE(last_record().id, last);

        w.measure_begin(QStringLiteral("m"));
        clock.advance_us(5000);
        w.measure_spot(QStringLiteral("m"), QStringLiteral("s"));
        w.measure_begin(QStringLiteral("m"));
        clock.advance_us(2000);
        w.measure_end(QStringLiteral("m"));
        QCOMPARE(last_record().lines, QStringList{QStringLiteral("\"m\": 2 ms")});
        // A finished measure is forgotten.
        const qint64 ended = last_record().id;
        w.measure_end(QStringLiteral("m"));
        QCOMPARE(last_record().id, ended);
    }
};

VELUNAR_TEST(logging_writer_test)
#include "test_logging_writer.moc"
