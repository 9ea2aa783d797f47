// The play-audio dialog's microphone with a capture of the test's own: blocks to a
// Beward device as µ-law, the recording uploaded to the outside intercom service
// when the microphone goes off, refusing devices and a recording device that fails.
#include "core/logs/journal.h"
#include "core/utils/g711.h"
#include "db/servers.h"
#include "dialog_test_helpers.h"
#include "intercom/MicrophoneSocket.h"
#include "intercom/VMicLevel.h"
#include "support/fake_capture.h"
#include "support/recording_sleeper.h"
#include "support/test_support.h"

#include <QtCore/QtEndian>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

namespace {

const QString emergency = QStringLiteral("/api/v1/account/devices/intercoms/d-1/emergency");

} // namespace

class play_audio_microphone_test : public QObject
{
    Q_OBJECT

    dialogtest::servers servers;
    testsupport::temp_dir dir;
    testsupport::test_server& server = servers.api;
    testsupport::test_server& service = servers.service;
    QPointer<testsupport::fake_capture> capture;
    bool fail_start = false;

    std::unique_ptr<VPlayAudioDialog> make_dialog(utils::sleeper* sleeper)
    {
        auto dialog = std::make_unique<VPlayAudioDialog>();
        dialog->setSenderSleeper(sleeper);
        dialog->setSputnikService(servers.outside());
        dialog->setCaptureFactory([this](const QAudioDeviceInfo&, const QAudioFormat& format, QObject* parent) {
            capture = new testsupport::fake_capture(format, parent);
            capture->fail_start = fail_start;
            capture->error = fail_start ? 1 : 0;
            return capture.data();
        });
        dialog->setIntercoms(QJsonArray{dialogtest::camera(3, "Подъезд 1"), dialogtest::camera(5, "Подъезд 2"),
                                        dialogtest::camera(7, "Ворота", "5310", "svc-7Q")});
        return dialog;
    }

    QList<testsupport::logged_request> to(testsupport::test_server& s, const QString& path)
    {
        return dialogtest::requests_to(s, path);
    }

    QPushButton* mic(VPlayAudioDialog& d) { return d.findChild<QPushButton*>("mic_btn"); }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
    }

    void init()
    {
        fail_start = false;
        QVERIFY(servers.clear());
    }

    // On: the blocks reach the device as µ-law and the meter shows once it is
    // connected; off: the session closes and the service gets the recording, after
    // which the dialog is idle.
    void microphone_to_both()
    {
        dialogtest::boxes answers;
        testsupport::recording_sleeper sleeper;
        auto dialog = make_dialog(&sleeper);
        const int raw = server.raw_port();
        QVERIFY(dialogtest::sessions_rule(server, QJsonArray{dialogtest::session(1003, 3, "Beward", raw)}));
        dialogtest::check(*dialog, {"Подъезд 1", "Ворота"});
        mic(*dialog)->click();
        QCOMPARE(mic(*dialog)->text(), QStringLiteral("Откл."));
        QVERIFY(!dialog->findChild<QPushButton*>("file_btn")->isEnabled());
        QCOMPARE(dialog->findChild<QLabel*>("playing_label")->text(), QStringLiteral("Подождите..."));
        QVERIFY(capture && capture->device);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->micLevel()->isVisible(), testsupport::event_deadline_ms);
        const QByteArray block = dialogtest::tone(8000);
        capture->device->feed(block.left(9000));
        capture->device->feed(block.mid(9000));
        const QByteArray head = Intercom::beward_head("door", "7mX", "G.711U");
        const QByteArray ulaw = utils::g711::encode_ulaw(block);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().first().received,
                                  head + ulaw.left(4500) + "--audio" + ulaw.mid(4500) + "--audio", testsupport::event_deadline_ms);

        mic(*dialog)->click();
        QCOMPARE(VPlayAudioDialog::microphoneSockets().size(), 0);
        const auto closed = to(server, "/api/closeintercomaudiosessions");
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().value("IDList"), QStringLiteral("[1003]"));
        QTRY_VERIFY_WITH_TIMEOUT(dialogtest::idle(*dialog), 20000);
        const auto uploads = to(service, emergency);
        QCOMPARE(uploads.size(), 1);
        const QByteArray sent = uploads.first().parts.value(0).body;
        QCOMPARE(sent.size(), 44 + block.size());
        QCOMPARE(qFromLittleEndian<qint32>(sent.constData() + 24), 8000);
        QCOMPARE(qFromLittleEndian<qint16>(sent.constData() + 22), qint16(1));
        QCOMPARE(qFromLittleEndian<qint16>(sent.constData() + 34), qint16(16));
        QCOMPARE(sent.mid(44), block);
        // One second of sound: 6 s of ticks.
        QCOMPARE(sleeper.pauses().count(500000), 12);
        QCOMPARE(answers.shown.size(), 0);
    }

    // A device that refuses: a warning, the rest goes on.
    void refusing_device()
    {
        dialogtest::boxes answers;
        testsupport::recording_sleeper sleeper;
        auto dialog = make_dialog(&sleeper);
        const int raw = server.raw_port();
        QVERIFY(dialogtest::sessions_rule(server,
                                          QJsonArray{dialogtest::session(1003, 3, "Beward", testsupport::closed_port()),
                                                     dialogtest::session(1005, 5, "Beward", raw)}));
        dialogtest::check(*dialog, {"Подъезд 1", "Подъезд 2"});
        mic(*dialog)->click();
        QTRY_COMPARE_WITH_TIMEOUT(answers.shown.size(), 1, testsupport::event_deadline_ms);
        QCOMPARE(answers.shown.first().title, QStringLiteral("Предупреждение."));
        QCOMPARE(answers.shown.first().text, QStringLiteral("Удалось подключиться не ко всем устроствам."));
        QCOMPARE(mic(*dialog)->text(), QStringLiteral("Откл."));
        capture->device->feed(QByteArray(320, '\0'));
        QTRY_VERIFY_WITH_TIMEOUT(server.raw_connections().size() == 1
                                 && server.raw_connections().first().received.endsWith(QByteArray(160, char(0xFF)) + "--audio"),
                                 testsupport::event_deadline_ms);
        mic(*dialog)->click();
        QVERIFY(dialogtest::idle(*dialog));
        QCOMPARE(to(server, "/api/closeintercomaudiosessions").first().value("IDList"), QStringLiteral("[1003, 1005]"));
    }

    // The microphone going away while it sends: the senders stop, the session is
    // closed, the button reads "Микрофон" again and the operator gets the box.
    void capture_fails_mid_send()
    {
        dialogtest::boxes answers;
        testsupport::recording_sleeper sleeper;
        auto dialog = make_dialog(&sleeper);
        const int raw = server.raw_port();
        QVERIFY(dialogtest::sessions_rule(server, QJsonArray{dialogtest::session(1003, 3, "Beward", raw)}));
        dialogtest::check(*dialog, {"Подъезд 1"});
        mic(*dialog)->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->micLevel()->isVisible(), testsupport::event_deadline_ms);
        capture->device->feed(QByteArray(320, '\0'));
        QTRY_VERIFY_WITH_TIMEOUT(server.raw_connections().size() == 1
                                 && server.raw_connections().first().received.endsWith(QByteArray(160, char(0xFF)) + "--audio"),
                                 testsupport::event_deadline_ms);
        const qint64 since = testsupport::journal_mark();
        capture->fail(3);
        QTRY_COMPARE_WITH_TIMEOUT(answers.shown.size(), 1, 20000);
        QCOMPARE(answers.shown.first().title, QStringLiteral("Ошибка."));
        QCOMPARE(answers.shown.first().text, QStringLiteral("Во время передачи звука произошла ошибка."));
        QVERIFY(dialogtest::idle(*dialog));
        QCOMPARE(mic(*dialog)->text(), QStringLiteral("Микрофон"));
        QVERIFY(capture.isNull());
        QCOMPARE(VPlayAudioDialog::microphoneSockets().size(), 0);
        QCOMPARE(to(server, "/api/closeintercomaudiosessions").first().value("IDList"), QStringLiteral("[1003]"));
        QTRY_VERIFY_WITH_TIMEOUT(!server.raw_connections().first().open, testsupport::event_deadline_ms);
        bool logged = false;
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::old_log))
            logged = logged || r.lines.join(QString()).contains(QStringLiteral("PlayAudioDialog, audio input error: 3"));
        QVERIFY(logged);
    }

    // A held Return key presses the button once, however often the keyboard
    // repeats it: one session, one connection, the microphone on, no box. Turned off
    // before its senders connected, the microphone says nothing either.
    void held_return_and_quick_toggles()
    {
        dialogtest::boxes answers;
        testsupport::recording_sleeper sleeper;
        auto dialog = make_dialog(&sleeper);
        QVERIFY(dialogtest::sessions_rule(server, QJsonArray{dialogtest::session(1003, 3, "Beward", server.raw_port())}, 0));
        dialogtest::check(*dialog, {"Подъезд 1"});
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QPushButton* button = mic(*dialog);
        button->setFocus();
        for (int i = 0; i <= 40; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), i > 0);
            QApplication::sendEvent(button, &press);
            QKeyEvent on_dialog(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(dialog.get(), &on_dialog);
        }
        QCOMPARE(button->text(), QStringLiteral("Откл."));
        QCOMPARE(to(server, "/api/openintercomaudiosessions").size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->micLevel()->isVisible(), testsupport::event_deadline_ms);
        QCOMPARE(server.raw_connections().size(), 1);
        QKeyEvent release(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(button, &release);
        QVERIFY(dialogtest::idle(*dialog));

        for (int i = 0; i < 10; ++i) {
            button->click();
            button->click();
            QVERIFY(dialogtest::idle(*dialog));
        }
        QCoreApplication::processEvents();
        QCOMPARE(answers.shown.size(), 0);
        QCOMPARE(VPlayAudioDialog::microphoneSockets().size(), 0);
    }

    void failing_input()
    {
        dialogtest::boxes answers;
        testsupport::recording_sleeper sleeper;
        fail_start = true;
        auto dialog = make_dialog(&sleeper);
        dialogtest::check(*dialog, {"Подъезд 1"});
        const qint64 since = testsupport::journal_mark();
        mic(*dialog)->click();
        QCOMPARE(answers.shown.size(), 1);
        QCOMPARE(answers.shown.first().title, QStringLiteral("Ошибка!"));
        QCOMPARE(answers.shown.first().text, QStringLiteral("Не удалось инициализировать устройство записи."));
        QVERIFY(dialogtest::idle(*dialog));
        bool logged = false;
        for (const logs::record& r : testsupport::journal_records_since(since, logs::category::old_log))
            logged = logged || r.lines.join(QString()).contains(QStringLiteral("PlayAudioDialog, audio input start error: 1"));
        QVERIFY(logged);
        QCOMPARE(to(server, "/api/openintercomaudiosessions").size(), 0);
    }
};

VELUNAR_TEST(play_audio_microphone_test)

#include "test_play_audio_microphone.moc"
