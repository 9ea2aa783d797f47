// The alarm sound player with no sound server (the address names a socket nobody
// listens on), as many operator PCs run: a burst of alarms makes one sound effect,
// on the player's own thread, and once the output has failed costs a check apiece.
#include "core/logs/record.h"
#include "core/utils/manual_clock.h"
#include "core/utils/sound_player.h"
#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QThread>
#include <QtMultimedia/QSoundEffect>
#include <QtTest/QtTest>

namespace {

const QString alarm = QStringLiteral(":/sounds/alarm.wav");

// The player's warnings in the journal since `mark`.
QStringList warnings_since(qint64 mark)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(mark, logs::category::core)) {
        if (r.function == QStringLiteral("play_alarm_sound"))
            out << r.lines.join(QLatin1Char('\n'));
    }
    return out;
}

} // namespace

class sound_player_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        qputenv("PULSE_SERVER", ("unix:" + dir.file("no-server")).toUtf8());
    }

    // A burst of 50 000 alarms: the first is handed to the player's thread, the rest
    // find it busy and start nothing; no sound effect is made on this thread. The
    // output fails (an error, or no sound ready in time): for a minute no sound is
    // tried, then one is, on a new sound effect.
    void a_burst_without_output()
    {
        utils::manual_clock clock;
        utils::sound_player player(&clock);
        const qint64 mark = testsupport::journal_mark();
        QCOMPARE(player.play(alarm), utils::sound_player::outcome::started);
        for (int i = 0; i < 50000; ++i)
            QCOMPARE(player.play(alarm), utils::sound_player::outcome::busy);
        QCOMPARE(player.not_started(), qint64(50000));
        QCOMPARE(player.last_source(), QUrl(QStringLiteral("qrc:/sounds/alarm.wav")));
        QVERIFY(QCoreApplication::instance()->findChildren<QSoundEffect*>().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(player.effects_made(), 1, testsupport::event_deadline_ms);

        // Not ready in time, or (an effect that says it plays while it waits for the
        // audio system) no end of the sound.
        clock.advance(utils::sound_player::ready_timeout_ms);
        QCoreApplication::processEvents();
        if (player.is_busy())
            clock.advance(utils::sound_player::longest_sound_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!player.is_busy(), testsupport::event_deadline_ms);
        const QStringList told = warnings_since(mark);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("Unable to play sound \":/sounds/alarm.wav\"")),
                 qPrintable(told.first()));

        for (int i = 0; i < 50000; ++i)
            QCOMPARE(player.play(alarm), utils::sound_player::outcome::no_output);
        QCOMPARE(player.not_started(), qint64(100000));
        QCOMPARE(warnings_since(mark).size(), 1);

        clock.advance(utils::sound_player::no_output_retry_ms);
        QCOMPARE(player.play(alarm), utils::sound_player::outcome::started);
        clock.advance(utils::sound_player::ready_timeout_ms);
        QCoreApplication::processEvents();
        if (player.is_busy())
            clock.advance(utils::sound_player::longest_sound_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!player.is_busy(), testsupport::event_deadline_ms);
        // The retry is played on a new sound effect (a new stream).
        QTRY_COMPARE_WITH_TIMEOUT(player.effects_made(), 2, testsupport::event_deadline_ms);
        QCOMPARE(player.played(), qint64(0));
    }

    // A missing file is told once and not looked for again for a minute; another
    // file is tried meanwhile.
    void a_missing_file()
    {
        utils::manual_clock clock;
        utils::sound_player player(&clock);
        const qint64 mark = testsupport::journal_mark();
        const QString missing = dir.file(QStringLiteral("bell.wav"));
        QCOMPARE(player.play(missing), utils::sound_player::outcome::started);
        QTRY_VERIFY_WITH_TIMEOUT(!player.is_busy(), testsupport::event_deadline_ms);
        QCOMPARE(warnings_since(mark), QStringList{QStringLiteral("Sound file does not exist: \"%1\"").arg(missing)});
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(player.play(missing), utils::sound_player::outcome::no_output);
        QCOMPARE(warnings_since(mark).size(), 1);
        QCOMPARE(player.effects_made(), 0);

        QFile sound(alarm);
        QVERIFY(sound.open(QIODevice::ReadOnly));
        QVERIFY(dir.write(QStringLiteral("other.wav"), sound.readAll()));
        QCOMPARE(player.play(dir.file(QStringLiteral("other.wav"))), utils::sound_player::outcome::started);
        QCOMPARE(player.last_source(), QUrl::fromLocalFile(dir.file(QStringLiteral("other.wav"))));
        QTRY_COMPARE_WITH_TIMEOUT(player.effects_made(), 1, testsupport::event_deadline_ms);
    }

    // The player goes while a sound waits for the audio system: it goes at once, and its sound effect goes on the sound thread.
    void goes_while_busy()
    {
        auto player = std::make_unique<utils::sound_player>();
        QCOMPARE(player->play(alarm), utils::sound_player::outcome::started);
        QTRY_COMPARE_WITH_TIMEOUT(player->effects_made(), 1, testsupport::event_deadline_ms);
        const qint64 mark = testsupport::journal_mark();
        player.reset();
        QVERIFY(warnings_since(mark).isEmpty());
    }
};

VELUNAR_TEST(sound_player_test)
#include "test_sound_player.moc"
