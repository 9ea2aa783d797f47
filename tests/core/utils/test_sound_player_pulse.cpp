// The alarm sound player against a PulseAudio server of the test's own (a null
// sink): the alarm plays to its end; while it plays another is not started; the
// next one after it plays again with the same sound effect.
#include "core/utils/sound_player.h"
#include "support/private_pulse.h"
#include "support/test_support.h"

#include <QtTest/QtTest>

class sound_player_pulse_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::private_pulse pulse;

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
        const QString alarm = QStringLiteral(":/sounds/alarm.wav");
        QCOMPARE(player.play(alarm), utils::sound_player::outcome::started);
        QTRY_VERIFY_WITH_TIMEOUT(player.is_playing(), testsupport::event_deadline_ms);
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(player.play(alarm), utils::sound_player::outcome::busy);
        QTRY_COMPARE_WITH_TIMEOUT(player.played(), qint64(1), testsupport::event_deadline_ms);
        QVERIFY(!player.is_busy());

        QCOMPARE(player.play(alarm), utils::sound_player::outcome::started);
        QTRY_COMPARE_WITH_TIMEOUT(player.played(), qint64(2), testsupport::event_deadline_ms);
        QCOMPARE(player.effects_made(), 1);
    }
};

VELUNAR_TEST(sound_player_pulse_test)
#include "test_sound_player_pulse.moc"
