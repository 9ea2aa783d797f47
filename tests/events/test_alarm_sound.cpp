// The alarm screen's sound against a PulseAudio server of the test's own (a null sink
// "speaker", recorded through its monitor), with events from the test server's
// stream: the alarm sounds; once the sound server is gone the panel says
// "Звук недоступен", once, however many alarms fail; once it is back the next alarm
// sounds and the notice goes.
#include "alarm_monitor_fixture.h"

#include "core/utils/desktop.h"
#include "core/utils/manual_clock.h"
#include "core/utils/sound_player.h"
#include "db/events/manager.h"
#include "db/servers.h"
#include "events/VAlarmMonitorPanel.h"
#include "support/private_pulse.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

#include <cmath>
#include <memory>

namespace {

// The strongest root mean square over blocks of 100 ms of a raw 16-bit recording.
double loudest_block(const QByteArray& raw)
{
    const auto* samples = reinterpret_cast<const qint16*>(raw.constData());
    const int count = raw.size() / 2;
    const int block = 800;
    double loudest = 0;
    for (int start = 0; start + block <= count; start += block) {
        double sum = 0;
        for (int i = start; i < start + block; ++i)
            sum += double(samples[i]) * samples[i];
        loudest = std::max(loudest, std::sqrt(sum / block));
    }
    return loudest;
}

} // namespace

class alarm_sound_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::private_pulse pulse;
    alarmtest::servers servers;
    QProcess recorder;
    quint64 next_id = 7000000;
    // Long enough for the alarm to play out under load.
    static constexpr int sound_wait_ms = 8000;
    // The built-in alarm's length.
    static constexpr int alarm_length_ms = 500;

    bool record(const QString& name)
    {
        recorder.setStandardOutputFile(dir.file(name));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + pulse.socket);
        recorder.setProcessEnvironment(env);
        recorder.start(QStringLiteral("parec"), {QStringLiteral("--device=speaker.monitor"), QStringLiteral("--raw"),
                                                 QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
                                                 QStringLiteral("--channels=1")});
        return recorder.waitForStarted(testsupport::process_deadline_ms);
    }

    double loudest_recorded(const QString& name)
    {
        recorder.terminate();
        recorder.waitForFinished(testsupport::process_deadline_ms);
        QFile file(dir.file(name));
        return file.open(QIODevice::ReadOnly) ? loudest_block(file.readAll()) : 0;
    }

    // One alarm event of camera 1 through the server's stream.
    bool push_alarm()
    {
        const QJsonObject object{{"ID", double(++next_id)},
                                 {"CameraID", 1},
                                 {"EventSubjectID", 100},
                                 {"CTS", double(QDateTime::currentSecsSinceEpoch())}};
        return servers.a.events_push("data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n") >= 1;
    }

private slots:
    void initTestCase()
    {
        if (!testsupport::private_pulse::available())
            QSKIP("pulseaudio or paplay is not installed");
        QVERIFY(pulse.start(dir.path(), QStringLiteral("speaker")));
        qputenv("PULSE_SINK", "speaker");
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
        alarmtest::store_monitors({alarmtest::monitor(5)});
        db::events::manager::instance()->add_sse_server(db::servers::instance()->find(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(servers.a.events_open() >= 1, testsupport::event_deadline_ms);
    }

    // The screen's sound goes through the program's path (the desktop calls) to a
    // player on the test's clock, which the screen watches.
    void lost_and_back_on_the_panel()
    {
        utils::manual_clock clock;
        utils::sound_player player(&clock);
        utils::desktop_calls calls = utils::default_desktop_calls();
        calls.play_sound = [&player](const QString& path) { player.play(path); };
        const utils::desktop_calls previous = utils::set_desktop_calls(calls);
        alarmtest::screen s(alarmtest::monitor(5));
        s.monitor.watch_sound(&player);
        QLabel* notice = s.monitor.panel()->sound_label();
        QSignalSpy lost(&player, &utils::sound_player::sound_lost);
        // The sound ends by itself (it plays, or it fails), or else the player's
        // time-outs end it on its clock: no end of the 0.5 s alarm within its length
        // and the margin (Qt's sound effect says it plays to an output that is gone),
        // or none ready.
        const auto settle = [&] {
            const auto idle = [&] { return QTest::qWaitFor([&] { return !player.is_busy(); }, sound_wait_ms); };
            if (idle())
                return true;
            clock.advance(utils::sound_player::sound_end_margin_ms + alarm_length_ms);
            if (idle())
                return true;
            clock.advance(utils::sound_player::ready_timeout_ms);
            return QTest::qWaitFor([&] { return !player.is_busy(); }, testsupport::event_deadline_ms);
        };

        // The sound server is there: the alarm sounds, no notice.
        QVERIFY(record(QStringLiteral("before.raw")));
        QVERIFY(push_alarm());
        QTRY_COMPARE_WITH_TIMEOUT(player.played(), qint64(1), testsupport::event_deadline_ms);
        const double before = loudest_recorded(QStringLiteral("before.raw"));
        QVERIFY2(before > 1000, qPrintable(QString::number(before)));
        QVERIFY(notice->isHidden());

        // Gone: the next alarm fails (an error, or nothing within the time-out), and
        // the panel says so.
        pulse.kill();
        QVERIFY(push_alarm());
        QTRY_VERIFY_WITH_TIMEOUT(player.is_busy() || player.sound_is_lost(), testsupport::event_deadline_ms);
        QVERIFY(settle());
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, testsupport::event_deadline_ms);
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->text(), QStringLiteral("Звук недоступен"));
        QCOMPARE(player.played(), qint64(1));
        {
            // A screen opened meanwhile says so from the start.
            alarmtest::screen other(alarmtest::monitor(6));
            other.monitor.watch_sound(&player);
            QVERIFY(!other.monitor.panel()->sound_label()->isHidden());
        }

        // More alarms while it is gone: told once, the notice stays.
        for (int i = 0; i < 3; ++i) {
            clock.advance(utils::sound_player::no_output_retry_ms);
            QVERIFY(push_alarm());
            QTRY_VERIFY_WITH_TIMEOUT(player.is_busy() || player.not_started() > 0, testsupport::event_deadline_ms);
            QVERIFY(settle());
        }
        QCOMPARE(lost.size(), 1);
        QVERIFY(!notice->isHidden());

        // Back: an alarm after the pause sounds (the audio system may take a few
        // tries to connect again) and the notice goes.
        QFile::remove(pulse.socket);
        QVERIFY(pulse.start(dir.path(), QStringLiteral("speaker")));
        QVERIFY(record(QStringLiteral("after.raw")));
        for (int i = 0; i < 10 && player.played() < 2; ++i) {
            clock.advance(utils::sound_player::no_output_retry_ms);
            const qint64 asked = player.played() + player.not_started();
            QVERIFY(push_alarm());
            QTRY_VERIFY_WITH_TIMEOUT(player.is_busy() || player.played() + player.not_started() > asked,
                                     testsupport::event_deadline_ms);
            QVERIFY(settle());
        }
        QCOMPARE(player.played(), qint64(2));
        const double after = loudest_recorded(QStringLiteral("after.raw"));
        QVERIFY2(after > 1000, qPrintable(QString::number(after)));
        QVERIFY(notice->isHidden());
        QCOMPARE(lost.size(), 1);
        qInfo("alarm loudness before %.0f, after the restart %.0f; sound effects made %d", before, after,
              player.effects_made());
        utils::set_desktop_calls(previous);
    }
};

VELUNAR_TEST(alarm_sound_test)
#include "test_alarm_sound.moc"
