// The program's sound player against a PulseAudio server of the test's own (a null
// sink "speaker", recorded through its monitor): the alarm plays to its end; while it
// plays another is not started; the next one after it plays again with the same sound
// effect. The alarm and the door call's ring, interleaved a few hundred times from the
// threads that ask for them, all sound, with no Qt object shared across threads, no
// stream left on the server and no thread spinning; after the server is killed and
// started again, the next alarm and the next ring sound.
#include "core/utils/manual_clock.h"
#include "core/utils/sound_player.h"
#include "support/private_pulse.h"
#include "support/qt_output.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtTest/QtTest>

#include <unistd.h>

#include <cmath>

namespace {

const QString alarm_sound = QStringLiteral(":/sounds/alarm.wav");
const QString ring_sound = QStringLiteral(":/sounds/incoming-call.wav");
constexpr int rounds = 300;

// Ticks of processor time each thread of the process has used, by thread id.
QMap<QString, qint64> thread_ticks()
{
    QMap<QString, qint64> ticks;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // After the name in parentheses: state is field 3, utime 14, stime 15.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks.insert(id, fields[11].toLongLong() + fields[12].toLongLong());
    }
    return ticks;
}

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

class sound_player_pulse_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::private_pulse pulse;
    QProcess recorder;

    // Records the speaker into a raw file from now on.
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
    QByteArray recorded(const QString& name)
    {
        recorder.terminate();
        recorder.waitForFinished(testsupport::process_deadline_ms);
        QFile file(dir.file(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int sink_inputs()
    {
        const QString out = pulse.pactl_output({QStringLiteral("list"), QStringLiteral("short"),
                                                QStringLiteral("sink-inputs")});
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size();
    }

    // One round: the ring starts and sounds, an alarm plays to its end meanwhile, the
    // ring stops.
    void interleave(utils::sound_player& player, int n)
    {
        const qint64 played = player.played();
        const quint64 r = player.start_ring(ring_sound);
        QTRY_VERIFY2_WITH_TIMEOUT(player.ring_sounding(), qPrintable(QStringLiteral("ring %1").arg(n)),
                                  testsupport::event_deadline_ms);
        QCOMPARE(player.play(alarm_sound), utils::sound_player::outcome::started);
        QTRY_VERIFY2_WITH_TIMEOUT(player.played() == played + 1, qPrintable(QStringLiteral("alarm %1").arg(n)),
                                  testsupport::event_deadline_ms);
        player.stop_ring(r);
        QVERIFY(!player.is_ringing());
    }

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        if (!testsupport::private_pulse::available())
            QSKIP("pulseaudio or paplay is not installed");
        QVERIFY(pulse.start(dir.path(), QStringLiteral("speaker")));
        qputenv("PULSE_SINK", "speaker");
    }

    void one_sound_at_a_time()
    {
        utils::sound_player player;
        QCOMPARE(player.play(alarm_sound), utils::sound_player::outcome::started);
        QTRY_VERIFY_WITH_TIMEOUT(player.is_playing(), testsupport::event_deadline_ms);
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(player.play(alarm_sound), utils::sound_player::outcome::busy);
        QTRY_COMPARE_WITH_TIMEOUT(player.played(), qint64(1), testsupport::event_deadline_ms);
        QVERIFY(!player.is_busy());

        QCOMPARE(player.play(alarm_sound), utils::sound_player::outcome::started);
        QTRY_COMPARE_WITH_TIMEOUT(player.played(), qint64(2), testsupport::event_deadline_ms);
        QCOMPARE(player.effects_made(), 1);
    }

    // The alarm and the ring, interleaved: every one sounds, the speaker hears them,
    // Qt warns of nothing, no ring's stream stays on the server, and afterwards no
    // thread of the process keeps a processor busy.
    void alarm_and_ring_interleaved()
    {
        testsupport::qt_output output;
        utils::sound_player player;
        QVERIFY(record(QStringLiteral("interleaved.raw")));
        for (int n = 0; n < rounds; ++n) {
            interleave(player, n);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(player.played(), qint64(rounds));
        QVERIFY(!player.sound_is_lost());
        const double loudest = loudest_block(recorded(QStringLiteral("interleaved.raw")));
        QVERIFY2(loudest > 1000, qPrintable(QString::number(loudest)));
        const QStringList warnings = output.lines(QtWarningMsg);
        QVERIFY2(warnings.filter(QStringLiteral("different thread")).isEmpty(), qPrintable(warnings.join('\n')));
        // The alarm's one sound effect may keep its stream; no ring's stays.
        QTRY_VERIFY_WITH_TIMEOUT(sink_inputs() <= 1, testsupport::event_deadline_ms);

        const QMap<QString, qint64> before = thread_ticks();
        QTest::qWait(2000);
        const QMap<QString, qint64> after = thread_ticks();
        const long per_second = sysconf(_SC_CLK_TCK);
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const qint64 used = it.value() - before.value(it.key(), it.value());
            QVERIFY2(used < per_second, qPrintable(QStringLiteral("thread %1 used %2 ticks in 2 s").arg(it.key()).arg(used)));
        }
    }

    // The sound server dies and comes back: the next alarm and the next ring sound
    // (on new sound effects), and the loss of the sound was told once.
    void server_restarted()
    {
        utils::manual_clock clock;
        utils::sound_player player(&clock);
        QSignalSpy lost(&player, &utils::sound_player::sound_lost);
        QSignalSpy back(&player, &utils::sound_player::sound_back);
        interleave(player, 0);
        pulse.kill();
        QFile::remove(pulse.socket);
        QVERIFY(pulse.start(dir.path(), QStringLiteral("speaker")));
        QVERIFY(record(QStringLiteral("restarted.raw")));
        const auto wait = [](const std::function<bool()>& done) {
            return QTest::qWaitFor(done, testsupport::event_deadline_ms);
        };
        // A sound may fail while the audio system connects again; one of the next
        // sounds plays (the player's pauses and time-outs run on the test's clock).
        for (int i = 0; i < 10 && player.played() < 2; ++i) {
            clock.advance(utils::sound_player::no_output_retry_ms);
            QCOMPARE(player.play(alarm_sound), utils::sound_player::outcome::started);
            if (!wait([&] { return !player.is_busy(); })) {
                clock.advance(utils::sound_player::ready_timeout_ms);
                if (!wait([&] { return !player.is_busy(); }))
                    clock.advance(utils::sound_player::longest_sound_ms);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!player.is_busy(), testsupport::event_deadline_ms);
        }
        QCOMPARE(player.played(), qint64(2));
        const quint64 r = player.start_ring(ring_sound);
        for (int i = 0; i < utils::sound_player::max_ring_retries && !wait([&] { return player.ring_sounding(); }); ++i) {
            clock.advance(utils::sound_player::ready_timeout_ms);
            clock.advance(utils::sound_player::ring_retry_ms);
        }
        QVERIFY(player.ring_sounding());
        QTest::qWait(500);
        player.stop_ring(r);
        const double loudest = loudest_block(recorded(QStringLiteral("restarted.raw")));
        QVERIFY2(loudest > 1000, qPrintable(QString::number(loudest)));
        QVERIFY(lost.size() <= 1);
        QCOMPARE(back.size(), lost.size());
        QVERIFY(!player.sound_is_lost());
        qInfo("after the restart: %lld alarms tried, %d sound effects made, sound lost %d times",
              player.played() + player.not_started(), player.effects_made(), int(lost.size()));
    }
};

VELUNAR_TEST(sound_player_pulse_test)
#include "test_sound_player_pulse.moc"
