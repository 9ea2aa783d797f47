// The play-audio dialog's microphone from a real audio input: a private PulseAudio
// server whose null sink's monitor hears a tone that paplay plays into the sink, sent
// to a Beward device (the test server's raw listener); then the server hangs, or is
// killed, while the microphone sends. Skipped where pulseaudio, paplay or Qt's
// PulseAudio plugin is missing.
#include "core/logs/journal.h"
#include "core/utils/audio_capture.h"
#include "core/utils/manual_clock.h"
#include "dialog_test_helpers.h"
#include "intercom/Intercom.h"
#include "support/private_pulse.h"
#include "support/recording_sleeper.h"
#include "support/test_support.h"

#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>

namespace {

const QString sink = QStringLiteral("velunar_mic_sink");

// The dialog under test: "Подъезд 1" listed, its sender's pauses recorded and its
// clock moved by hand, its boxes answered and recorded; and the paplay that plays
// the tone it sends.
struct sending_dialog {
    dialogtest::boxes answers;
    testsupport::recording_sleeper sleeper;
    utils::manual_clock clock;
    VPlayAudioDialog dialog;
    QProcess player;

    sending_dialog()
    {
        dialog.setSenderSleeper(&sleeper);
        dialog.setSenderClock(&clock);
        dialog.setIntercoms(QJsonArray{dialogtest::camera(3, "Подъезд 1")});
    }
};

} // namespace

class play_audio_pulse_test : public QObject
{
    Q_OBJECT

    testsupport::temp_dir dir;
    testsupport::private_pulse pulse;
    dialogtest::servers servers;
    testsupport::test_server& server = servers.api;
    QString tone;

    // The audio bytes the device got after the request head.
    QByteArray received_audio()
    {
        const QByteArray head = Intercom::beward_head("door", "7mX", "G.711U");
        const QList<testsupport::raw_connection> connections = server.raw_connections();
        if (connections.isEmpty() || !connections.first().received.startsWith(head))
            return QByteArray();
        return connections.first().received.mid(head.size());
    }

    // The operator sends the microphone the dialog offers first to "Подъезд 1"
    // while paplay plays the tone; returns when half a second of it has reached the
    // device, µ-law bytes far from silence.
    void start_sending(VPlayAudioDialog& dialog, QProcess& player)
    {
        auto* devices = dialog.findChild<QComboBox*>("audie_device_combo_box");
        QVERIFY(devices->count() > 0);
        QVERIFY(dialogtest::sessions_rule(server, QJsonArray{dialogtest::session(1003, 3, "Beward", server.raw_port())}));
        dialogtest::check(dialog, {"Подъезд 1"});
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, tone});
        QVERIFY(player.waitForStarted(testsupport::process_deadline_ms));
        auto* mic = dialog.findChild<QPushButton*>("mic_btn");
        mic->click();
        QCOMPARE(mic->text(), QStringLiteral("Откл."));
        QTRY_VERIFY_WITH_TIMEOUT(received_audio().size() >= 4000 + 7 * 20
                                     && received_audio().count(char(0xFF)) < received_audio().size() / 2,
                                 20000);
    }

    // start_sending on the fixture; false when the test has failed.
    bool sending_started(sending_dialog& sending)
    {
        start_sending(sending.dialog, sending.player);
        return !QTest::currentTestFailed();
    }

    // The send has ended with the error box; the session is closed and the device
    // let go; the journal tells the input's error.
    void check_ended(VPlayAudioDialog& dialog, const dialogtest::boxes& answers, qint64 since, int error)
    {
        QCOMPARE(answers.shown.size(), 1);
        QCOMPARE(answers.shown.first().title, QStringLiteral("Ошибка."));
        QCOMPARE(answers.shown.first().text, QStringLiteral("Во время передачи звука произошла ошибка."));
        QVERIFY(dialogtest::idle(dialog));
        QCOMPARE(VPlayAudioDialog::microphoneSockets().size(), 0);
        const auto closed = dialogtest::requests_to(server, "/api/closeintercomaudiosessions");
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().value("IDList"), QStringLiteral("[1003]"));
        QTRY_VERIFY_WITH_TIMEOUT(!server.raw_connections().first().open, testsupport::event_deadline_ms);
        bool logged = false;
        const QString line = QStringLiteral("PlayAudioDialog, audio input error: %1").arg(error);
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::old_log))
            logged = logged || r.lines.join(QString()).contains(line);
        QVERIFY2(logged, qPrintable(line));
    }

private slots:
    void initTestCase()
    {
        if (!testsupport::private_pulse::available())
            QSKIP("pulseaudio or paplay is not installed");
        QVERIFY(pulse.start(dir.path(), sink));
        if (!testsupport::private_pulse::input_listed(sink + QStringLiteral(".monitor")))
            QSKIP("Qt's audio plugin does not list the private server's inputs (libqt5multimedia5-plugins?)");
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
        tone = dir.file("tone.wav");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=8000:duration=60", "-ac", "1", "-c:a", "pcm_s16le",
                                tone});
        QVERIFY(ffmpeg.waitForFinished(testsupport::process_deadline_ms) && ffmpeg.exitCode() == 0);
    }

    void init()
    {
        QVERIFY(servers.clear());
    }

    // Beside the sound server, its own inputs alone are offered: the ALSA ones reach
    // it too, and Qt's ALSA input aborts the program when the server goes away.
    void offered_inputs()
    {
        VPlayAudioDialog dialog;
        dialog.show();
        auto* devices = dialog.findChild<QComboBox*>("audie_device_combo_box");
        QVERIFY(devices->count() > 0);
        for (int i = 0; i < devices->count(); ++i)
            QVERIFY2(devices->itemData(i).value<QAudioDeviceInfo>().realm() != QLatin1String("alsa"),
                     qPrintable(devices->itemText(i)));
        QCOMPARE(utils::input_devices().size(), devices->count());
        QVERIFY(utils::input_devices().contains(utils::default_input()));
    }

    // A server that hangs tells the input nothing: the input's silence ends the
    // send after utils::capture_stall_ms of the dialog's clock, and not before.
    void sound_server_hangs_mid_send()
    {
        sending_dialog sending;
        auto& [answers, sleeper, clock, dialog, player] = sending;
        if (!sending_started(sending))
            return;
        // While sound comes, the clock's time changes nothing: more than the bound
        // passes, a look at a time, each after new sound.
        for (int passed = 0; passed <= utils::capture_stall_ms; passed += utils::capture_check_ms) {
            const int arrived = received_audio().size();
            QTRY_VERIFY_WITH_TIMEOUT(received_audio().size() > arrived, testsupport::event_deadline_ms);
            clock.advance(utils::capture_check_ms);
        }
        QVERIFY(answers.shown.isEmpty());
        QCOMPARE(dialog.findChild<QPushButton*>("mic_btn")->text(), QStringLiteral("Откл."));

        const qint64 since = testsupport::journal_mark();
        QVERIFY(pulse.pause(true));
        const auto resume = qScopeGuard([this] { pulse.pause(false); });
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(utils::capture_check_ms), !answers.shown.isEmpty()), 20000);
        check_ended(dialog, answers, since, int(QAudio::IOError));
        pulse.pause(false);
        player.kill();
        player.waitForFinished(testsupport::process_deadline_ms);
    }

    // The input's sink is unloaded mid-send: the input stays active with no error
    // and no bytes, and its silence ends the send. The sink loaded again, the same
    // row sends again over one connection.
    void input_unloaded_mid_send()
    {
        sending_dialog sending;
        auto& [answers, sleeper, clock, dialog, player] = sending;
        auto* devices = dialog.findChild<QComboBox*>("audie_device_combo_box");
        dialog.show();
        devices->setCurrentIndex(devices->findText(sink + QStringLiteral(".monitor")));
        QVERIFY(devices->currentIndex() >= 0);
        if (!sending_started(sending))
            return;

        const qint64 since = testsupport::journal_mark();
        QVERIFY(pulse.unload_sink());
        player.waitForFinished(testsupport::process_deadline_ms);
        const auto reload = qScopeGuard([this] { pulse.load_sink(); });
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(utils::capture_check_ms), !answers.shown.isEmpty()), 20000);
        check_ended(dialog, answers, since, int(QAudio::IOError));

        QVERIFY(pulse.load_sink());
        QVERIFY(servers.clear());
        if (!sending_started(sending))
            return;
        QCOMPARE(server.raw_connections().size(), 1);
        QCOMPARE(answers.shown.size(), 1);
        auto* mic = dialog.findChild<QPushButton*>("mic_btn");
        mic->click();
        QVERIFY(dialogtest::idle(dialog));
        QCOMPARE(server.raw_connections().size(), 1);
        player.kill();
        player.waitForFinished(testsupport::process_deadline_ms);
    }

    // The server killed mid-send: the error box, and the program goes on; a new
    // press without a server is refused with the device box.
    void sound_server_killed_mid_send()
    {
        sending_dialog sending;
        auto& [answers, sleeper, clock, dialog, player] = sending;
        if (!sending_started(sending))
            return;

        const qint64 since = testsupport::journal_mark();
        pulse.kill();
        // Qt's input reports the lost server (a fatal error); its silence would too.
        QTRY_VERIFY_WITH_TIMEOUT((clock.advance(utils::capture_check_ms), !answers.shown.isEmpty()), 20000);
        bool fatal = false;
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::old_log))
            fatal = fatal || r.lines.join(QString()).contains(QStringLiteral("audio input error: 4"));
        check_ended(dialog, answers, since, fatal ? int(QAudio::FatalError) : int(QAudio::IOError));

        auto* mic = dialog.findChild<QPushButton*>("mic_btn");
        mic->click();
        QTRY_COMPARE_WITH_TIMEOUT(answers.shown.size(), 2, testsupport::event_deadline_ms);
        QCOMPARE(answers.shown.last().text, QStringLiteral("Не удалось инициализировать устройство записи."));
        QVERIFY(dialogtest::idle(dialog));
        player.waitForFinished(testsupport::process_deadline_ms);
    }
};

VELUNAR_TEST(play_audio_pulse_test)

#include "test_play_audio_pulse.moc"
