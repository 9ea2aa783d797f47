// The play-audio dialog: its form and intercom list, the warnings, and sound files
// played to direct intercoms (the test server's raw listener stands for the
// devices) and to the outside intercom service (the test server on HTTPS).
#include "core/utils/g711.h"
#include "core/utils/manual_clock.h"
#include "db/servers.h"
#include "dialog_test_helpers.h"
#include "intercom/PlayAudioThread.h"
#include "intercom/SputnikThread.h"
#include "intercom/VMicLevel.h"
#include "support/recording_sleeper.h"
#include "support/test_support.h"
#include "widgets/VSearch.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <QtTest/QtTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>

using dialogtest::box;

namespace {

const QString emergency = QStringLiteral("/api/v1/account/devices/intercoms/d-1/emergency");

QByteArray wav(const QByteArray& samples, int bits = 16)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    VPlayAudioDialog::writeWavHeader(stream, samples.size(), 1, 8000, bits);
    return out + samples;
}

QByteArray beward_body(const QByteArray& g711)
{
    QByteArray out;
    // The last chunk that reaches the end goes out too.
    for (int at = 0; at < g711.size(); at += 320)
        out += g711.mid(at, 320) + "--audio";
    return out;
}

// Hands out the deferred deletions before each queued call reaches the watched
// object, which puts a deletion posted by one call before the next call.
class deletions_before_calls : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return false;
    }
};

} // namespace

class play_audio_dialog_test : public QObject
{
    Q_OBJECT

    dialogtest::servers servers;
    testsupport::temp_dir dir;
    testsupport::test_server& server = servers.api;
    testsupport::test_server& service = servers.service;

    std::unique_ptr<VPlayAudioDialog> make_dialog(utils::sleeper* sleeper)
    {
        auto dialog = std::make_unique<VPlayAudioDialog>();
        dialog->setSenderSleeper(sleeper);
        dialog->setSputnikService(servers.outside());
        dialog->setIntercoms(QJsonArray{dialogtest::camera(3, "Подъезд 1"), dialogtest::camera(5, "Подъезд 2"),
                                        dialogtest::camera(7, "Ворота", "5310", "svc-7Q")});
        return dialog;
    }

    template <class T> T* child(VPlayAudioDialog& d, const char* name) { return d.findChild<T*>(name); }

    QList<testsupport::logged_request> to(testsupport::test_server& s, const QString& path)
    {
        return dialogtest::requests_to(s, path);
    }

    void play(VPlayAudioDialog& dialog, const QString& path)
    {
        child<QLineEdit>(dialog, "file_line_edit")->setText(path);
        child<QPushButton>(dialog, "file_btn")->click();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(servers.start(error), qPrintable(error));
    }

    void init()
    {
        QVERIFY(servers.clear());
    }

    void form()
    {
        VPlayAudioDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("VPlayAudioDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Воспроизвести звук"));
        QCOMPARE(dialog.minimumSize(), QSize(700, 500));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        auto* codec = child<QComboBox>(dialog, "codec_combo");
        QCOMPARE(codec->count(), 2);
        QCOMPARE(codec->itemText(0), QStringLiteral("G.711U"));
        QCOMPARE(codec->itemText(1), QStringLiteral("G.711A"));
        auto* repeats = child<QSpinBox>(dialog, "repeats_spin_box");
        QCOMPARE(repeats->minimum(), 1);
        QCOMPARE(repeats->maximum(), 999999);
        QVERIFY(child<QPushButton>(dialog, "file_btn")->isCheckable());
        QVERIFY(!child<QPushButton>(dialog, "mic_btn")->isCheckable());
        QCOMPARE(child<QListWidget>(dialog, "list")->selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(child<VSearch>(dialog, "search"));
        QVERIFY(child<QComboBox>(dialog, "audie_device_combo_box"));
        auto* level = child<VMicLevel>(dialog, "mic_level");
        QVERIFY(level && level->isHidden());
        QVERIFY(level->minimumSize().width() >= 120 && level->minimumSize().height() >= 20);
        for (const char* name : {"top_label", "select_all", "codec_label", "browse_btn", "playing_label"})
            QVERIFY2(dialog.findChild<QWidget*>(name), name);
    }

    // Items sorted by name, the camera id and, when both are set, the serial number
    // and token of the outside service; a device's name stands in for an empty one.
    void intercom_list()
    {
        VPlayAudioDialog dialog;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CameraID"));
        dialog.setIntercoms(QJsonArray{
            dialogtest::camera(9, "Б"),
            dialogtest::camera(4, "", "77", "t-1"),
            dialogtest::camera(2, "А", "88", ""),
        });
        QVERIFY(dialog.isVisible());
        auto* list = child<QListWidget>(dialog, "list");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QStringLiteral("device "));
        QCOMPARE(list->item(1)->text(), QStringLiteral("А"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("Б"));
        QCOMPARE(list->item(0)->data(Qt::UserRole).toInt(), 4);
        QCOMPARE(list->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("77"));
        QCOMPARE(list->item(0)->data(Qt::UserRole + 2).toString(), QStringLiteral("t-1"));
        QVERIFY(!list->item(1)->data(Qt::UserRole + 1).isValid());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(list->item(i)->flags() & Qt::ItemIsUserCheckable);
            QCOMPARE(list->item(i)->checkState(), Qt::Unchecked);
        }
    }

    // Unchecking one item of a full list clears only it and the box; the filter
    // hides what does not match, select all reaches hidden items too; a cancelled
    // browse keeps the path.
    void checks_filter_browse()
    {
        dialogtest::boxes answers;
        dialogtest::holding_sleeper sleeper;
        auto dialog = make_dialog(&sleeper);
        auto* list = child<QListWidget>(*dialog, "list");
        auto* all = child<QCheckBox>(*dialog, "select_all");
        all->setChecked(true);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(list->item(i)->checkState(), Qt::Checked);
        list->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(!all->isChecked());
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        QCOMPARE(list->item(2)->checkState(), Qt::Checked);
        list->item(1)->setCheckState(Qt::Checked);
        QVERIFY(all->isChecked());
        all->setChecked(false);

        dialog->findChild<QLineEdit*>("input")->setText(QStringLiteral("подъ"));
        QVERIFY(list->item(0)->isHidden()); // "Ворота"
        QVERIFY(!list->item(1)->isHidden() && !list->item(2)->isHidden());
        all->setChecked(true);
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        dialog->findChild<QLineEdit*>("input")->setText(QString());
        QVERIFY(!list->item(0)->isHidden());

        auto* path = child<QLineEdit>(*dialog, "file_line_edit");
        answers.paths = QStringList{"/tmp/chosen.wav", ""};
        child<QPushButton>(*dialog, "browse_btn")->click();
        QCOMPARE(path->text(), QStringLiteral("/tmp/chosen.wav"));
        child<QPushButton>(*dialog, "browse_btn")->click();
        QCOMPARE(path->text(), QStringLiteral("/tmp/chosen.wav"));
        QCOMPARE(answers.captions, (QStringList{"Выброр файла", "Выброр файла"}));
    }

    void warnings_data()
    {
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("file");     // "" none, else a name in the test folder
        QTest::addColumn<QByteArray>("bytes"); // null: the file is not written
        QTest::addColumn<bool>("no_sessions");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("sparse"); // above 0: the file is made this long, sparse

        QTest::newRow("nothing checked") << QStringList() << "a.wav" << wav(dialogtest::tone(100)) << false
                                         << "Необходимо выбрать хотя бы один домофон." << qint64(0);
        QTest::newRow("no file") << QStringList{"Подъезд 1"} << "" << QByteArray() << false
                                 << "Необходимо выбрать аудио файл." << qint64(0);
        QTest::newRow("missing file") << QStringList{"Подъезд 1"} << "absent.wav" << QByteArray() << false
                                      << "Невозможно открыть или обработать файл." << qint64(0);
        QTest::newRow("20-byte WAV") << QStringList{"Ворота"} << "short.wav" << wav(QByteArray()).left(20) << false
                                     << "Невозможно открыть или обработать файл." << qint64(0);
        QTest::newRow("8-bit WAV to a direct intercom")
            << QStringList{"Подъезд 1", "Ворота"} << "u8.wav" << wav(QByteArray(800, '\x80'), 8) << false
            << "Невозможно открыть или обработать файл." << qint64(0);
        QTest::newRow("no sessions") << QStringList{"Подъезд 1"} << "b.wav" << wav(dialogtest::tone(100)) << true
                                     << "Данные для связи не получены." << qint64(0);
        // Files past the bound, picked by mistake: refused, nothing sent.
        QTest::newRow("G711 file of 1 GiB and a byte to the outside service")
            << QStringList{"Ворота"} << "door G711.g711" << QByteArray("x") << false
            << "Невозможно открыть или обработать файл." << (qint64(1) << 30) + 1;
        QTest::newRow("non-WAV of 2 GiB") << QStringList{"Подъезд 1", "Ворота"} << "long.mp3" << QByteArray("x")
                                          << false << "Невозможно открыть или обработать файл." << (qint64(1) << 31);
    }

    void warnings()
    {
        QFETCH(QStringList, checked);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, no_sessions);
        QFETCH(QString, text);
        QFETCH(qint64, sparse);
        dialogtest::boxes answers;
        dialogtest::holding_sleeper sleeper;
        auto dialog = make_dialog(&sleeper);
        dialogtest::check(*dialog, checked);
        if (!bytes.isNull())
            QVERIFY(dir.write(file, bytes));
        if (sparse > 0) {
            QFile large(dir.file(file));
            QVERIFY(large.resize(sparse));
        }
        if (no_sessions)
            QVERIFY(dialogtest::sessions_rule(server, QJsonArray()));
        play(*dialog, file.isEmpty() ? QString() : dir.file(file));
        // The file is read off the GUI thread: its box comes when that is done.
        QTRY_COMPARE_WITH_TIMEOUT(answers.shown.size(), 1, 20000);
        QCOMPARE(answers.shown.first().title, QStringLiteral("Ошибка!"));
        QCOMPARE(answers.shown.first().text, text);
        // Short texts and long ones alike: one width.
        QCOMPARE(answers.shown.first().width, VPlayAudioDialog::message_box_width);
        QVERIFY(!answers.shown.first().dialog_enabled);
        QVERIFY(dialog->isEnabled());
        QVERIFY(dialogtest::idle(*dialog));
        QVERIFY(child<QLabel>(*dialog, "playing_label")->isHidden());
        QCOMPARE(to(service, emergency).size(), 0);
        QCOMPARE(to(server, "/api/openintercomaudiosessions").size(), no_sessions ? 1 : 0);
        if (sparse > 0)
            QVERIFY(QFile::remove(dir.file(file)));
    }

    void file_flow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<bool>("eight_bit");
        QTest::addColumn<bool>("deletions_first");
        QTest::newRow("both kinds") << "G711 test.wav" << QStringList{"Подъезд 1", "Ворота"} << false << false;
        QTest::newRow("lower-case g711") << "tone g711.wav" << QStringList{"Подъезд 1", "Ворота"} << false << false;
        QTest::newRow("outside only") << "G711 only.wav" << QStringList{"Ворота"} << false << false;
        QTest::newRow("outside only, 8-bit") << "G711 x.wav" << QStringList{"Ворота"} << true << false;
        // The preparing thread is deleted before its end reaches the dialog, as on a
        // busy machine when the thread is preempted between the two calls it posts.
        QTest::newRow("both kinds, thread deleted first")
            << "G711 late.wav" << QStringList{"Подъезд 1", "Ворота"} << false << true;
    }

    // A Beward device gets µ-law in 320-byte chunks and its session is closed; the
    // service gets the WAV made back from the G.711 (or an 8-bit WAV as it is), then
    // waits for its length and 5 s; both ended, the dialog is idle.
    void file_flow()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, checked);
        QFETCH(bool, eight_bit);
        QFETCH(bool, deletions_first);
        dialogtest::boxes answers;
        testsupport::recording_sleeper sleeper;
        auto dialog = make_dialog(&sleeper);
        deletions_before_calls early_deletions;
        if (deletions_first)
            dialog->installEventFilter(&early_deletions);
        const int samples = 20000;
        const QByteArray file = eight_bit ? wav(QByteArray(samples, '\x90'), 8) : wav(dialogtest::tone(samples));
        QVERIFY(dir.write(name, file));
        const int raw = server.raw_port();
        const bool direct = checked.contains(QStringLiteral("Подъезд 1"));
        if (direct)
            QVERIFY(dialogtest::sessions_rule(server, QJsonArray{dialogtest::session(1003, 3, "Beward", raw)}));
        dialogtest::check(*dialog, checked);

        play(*dialog, dir.file(name));
        QCOMPARE(child<QPushButton>(*dialog, "file_btn")->text(), QStringLiteral("Остановить"));
        QVERIFY(!child<QPushButton>(*dialog, "mic_btn")->isEnabled());
        QCOMPARE(child<QLabel>(*dialog, "playing_label")->text(), QStringLiteral("Подождите..."));
        QTRY_VERIFY_WITH_TIMEOUT(dialogtest::idle(*dialog), 20000);
        QCOMPARE(answers.shown.size(), 0);

        const QByteArray g711 = utils::g711::encode_ulaw(dialogtest::tone(samples));
        if (direct) {
            QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), 1, testsupport::event_deadline_ms);
            QTRY_VERIFY_WITH_TIMEOUT(!server.raw_connections().first().open, testsupport::event_deadline_ms);
            const QByteArray head = Intercom::beward_head("door", "7mX", "G.711U");
            QCOMPARE(server.raw_connections().first().received, head + beward_body(g711));
            const auto closed = to(server, "/api/closeintercomaudiosessions");
            QCOMPARE(closed.size(), 1);
            QCOMPARE(closed.first().value("IDList"), QStringLiteral("[1003]"));
        } else {
            QCOMPARE(to(server, "/api/openintercomaudiosessions").size(), 0);
        }
        const auto uploads = to(service, emergency);
        QCOMPARE(uploads.size(), 1);
        const testsupport::form_part sent = uploads.first().parts.value(0);
        if (eight_bit) {
            QCOMPARE(sent.body, file);
            QCOMPARE(sent.disposition, QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(dir.file(name)));
        } else {
            QVERIFY(sent.disposition.endsWith(QStringLiteral("/output.wav\"")));
            QCOMPARE(sent.body.size(), 44 + 2 * g711.size());
            QCOMPARE(sent.body.mid(44), utils::g711::decode_ulaw(g711));
        }
        // The wait after the upload: whole seconds of sound and 5 s, in 500 ms ticks.
        const int seconds = eight_bit ? samples / 8000 : g711.size() / 8000;
        QCOMPARE(sleeper.pauses().count(500000), (seconds * 1000 + 5000) / 500);
    }

    // Repeats count whole passes: the next pass starts when every sender of the last
    // one has ended, so two intercoms never get two streams at once.
    void repeats_by_pass()
    {
        dialogtest::boxes answers;
        dialogtest::holding_sleeper sleeper;
        sleeper.held_us = PlayAudioThread::isapi_pause_us;
        auto dialog = make_dialog(&sleeper);
        const int raw = server.raw_port();
        dialog->setIntercoms(QJsonArray{dialogtest::camera(3, "Beward"), dialogtest::camera(5, "Hik")});
        const QJsonArray pass{dialogtest::session(1003, 3, "Beward", raw), dialogtest::session(1005, 5, "HikVision", raw)};
        // Each pass: the two sessions, then the ISAPI sender's two reopened ones.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(dialogtest::sessions_rule(server, pass));
            QVERIFY(dialogtest::sessions_rule(server, QJsonArray{dialogtest::session(1006, 5, "HikVision", raw)}, 2));
        }
        dialogtest::check(*dialog, {"Beward", "Hik"});
        child<QSpinBox>(*dialog, "repeats_spin_box")->setValue(3);
        QVERIFY(dir.write("pass.wav", wav(dialogtest::tone(2000))));
        sleeper.hold = true;
        play(*dialog, dir.file("pass.wav"));
        const QByteArray beward_head = Intercom::beward_head("door", "7mX", "G.711U");
        const auto audio_connections = [&](const QByteArray& head) {
            int n = 0;
            for (const auto& c : server.raw_connections())
                n += c.received.startsWith(head);
            return n;
        };
        const QByteArray isapi_head = Intercom::isapi_head("audioData", "door", "7mX");
        // The Beward pass ends while the ISAPI one is held: no second Beward stream.
        QTRY_VERIFY_WITH_TIMEOUT(audio_connections(isapi_head) == 1 && VPlayAudioDialog::playAudioThreads().size() == 1,
                                 testsupport::event_deadline_ms);
        QTest::qWait(200);
        QCOMPARE(audio_connections(beward_head), 1);
        sleeper.hold = false;
        QTRY_VERIFY_WITH_TIMEOUT(dialogtest::idle(*dialog), 20000);
        // The server records a connection's bytes on its own time, which a loaded machine
        // may give after the dialog has ended.
        QTRY_COMPARE_WITH_TIMEOUT(audio_connections(beward_head), 3, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(audio_connections(isapi_head), 3, testsupport::event_deadline_ms);
        QCOMPARE(answers.shown.size(), 0);
    }

    void sender_errors_data()
    {
        QTest::addColumn<QString>("device"); // "closed", "reset"
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing listening") << "closed" << "Не удалось подключиться ко всем устройствам.";
        QTest::newRow("reset after the head") << "reset" << "Во время передачи звука произошла ошибка.";
    }

    void sender_errors()
    {
        QFETCH(QString, device);
        QFETCH(QString, text);
        dialogtest::boxes answers;
        testsupport::recording_sleeper sleeper;
        auto dialog = make_dialog(&sleeper);
        int port = testsupport::closed_port();
        if (device == QLatin1String("reset")) {
            port = server.raw_port();
            QVERIFY(server.add_raw_script(testsupport::raw_script().expect_head().reset()));
        }
        QVERIFY(dialogtest::sessions_rule(server, QJsonArray{dialogtest::session(1003, 3, "Beward", port)}));
        dialogtest::check(*dialog, {"Подъезд 1"});
        QVERIFY(dir.write("e.wav", wav(dialogtest::tone(400000))));
        play(*dialog, dir.file("e.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(answers.shown.size(), 1, 20000);
        QCOMPARE(answers.shown.first().title, QStringLiteral("Ошибка."));
        QCOMPARE(answers.shown.first().text, text);
        QCOMPARE(answers.shown.first().width, VPlayAudioDialog::message_box_width);
        QVERIFY(dialogtest::idle(*dialog));
        const auto closed = to(server, "/api/closeintercomaudiosessions");
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().value("IDList"), QStringLiteral("[1003]"));
    }

    // A failing outside service is not a played announcement: the first failure of
    // a start shows its reason (two intercoms, one box), the journal keeps its
    // records, and the dialog then goes idle. The 30 s time-out runs on the test's
    // clock.
    void outside_failures_data()
    {
        QTest::addColumn<QString>("fault"); // "401", "no address", "no reply", "upload 401"
        QTest::addColumn<QString>("text");

        const QString head = QStringLiteral("Звук не отправлен через сервис домофонов. ");
        QTest::newRow("lookup answered 401") << "401" << head + "Сервис домофонов отклонил запрос.";
        QTest::newRow("upload answered 401") << "upload 401" << head + "Сервис домофонов отклонил запрос.";
        QTest::newRow("no service address") << "no address" << head + "Не задан адрес сервиса домофонов.";
        QTest::newRow("no reply within 30 s") << "no reply" << head + "Сервис домофонов не ответил.";
    }

    void outside_failures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        dialogtest::boxes answers;
        dialogtest::holding_sleeper sleeper;
        utils::manual_clock clock;
        auto dialog = make_dialog(&sleeper);
        dialog->setSenderClock(&clock);
        dialog->setIntercoms(QJsonArray{dialogtest::camera(7, "Ворота", "5310", "svc-7Q"),
                                        dialogtest::camera(8, "Калитка", "5310", "svc-7Q")});
        const QString devices = QStringLiteral("/api/v1/account/devices/intercoms");
        if (fault == QLatin1String("401"))
            QVERIFY(service.add_rule(testsupport::rule(devices).count(0).status(401).body(R"({"error": "unauthorized"})")));
        else if (fault == QLatin1String("upload 401"))
            QVERIFY(service.add_rule(testsupport::rule(emergency).count(0).status(401).body(R"({"error": "unauthorized"})")));
        else if (fault == QLatin1String("no reply"))
            QVERIFY(service.add_rule(testsupport::rule(devices).count(0).delay(60000)));
        else
            dialog->setSputnikService(SputnikIntercom::service{QString(), false});
        dialogtest::check(*dialog, {"Ворота", "Калитка"});
        QVERIFY(dir.write("G711 door.wav", wav(dialogtest::tone(8000))));
        for (int start = 1; start <= 2; ++start) {
            play(*dialog, dir.file("G711 door.wav"));
            if (fault == QLatin1String("no reply")) {
                QTRY_COMPARE_WITH_TIMEOUT(to(service, devices).size(), 2 * start, 20000);
                clock.advance(29000);
                QTest::qWait(300);
                QCOMPARE(answers.shown.size(), start - 1);
                clock.advance(1000);
            }
            QTRY_VERIFY_WITH_TIMEOUT(dialogtest::idle(*dialog), 20000);
            // One box per start, whatever the number of intercoms.
            QTRY_COMPARE_WITH_TIMEOUT(answers.shown.size(), start, 20000);
            QTest::qWait(200);
            QCOMPARE(answers.shown.size(), start);
            QCOMPARE(answers.shown.last().title, QStringLiteral("Ошибка."));
            QCOMPARE(answers.shown.last().text, text);
            // As wide as the dialog's other boxes, though its text is the longest.
            QCOMPARE(answers.shown.last().width, VPlayAudioDialog::message_box_width);
        }
        if (fault != QLatin1String("no address"))
            QVERIFY(!to(service, devices).isEmpty());
    }

    // A device that stops reading holds its sender; the stop button ends every
    // sender at once, closes the sessions and leaves the dialog idle.
    void stop_button()
    {
        dialogtest::boxes answers;
        testsupport::recording_sleeper sleeper;
        auto dialog = make_dialog(&sleeper);
        const int port = server.post("/_control/upload/start", "{}", "application/json").json().value("port").toInt();
        QVERIFY(port > 0);
        QCOMPARE(server.post("/_control/upload/mode", R"({"read_body": false})", "application/json").status, 200);
        QVERIFY(dialogtest::sessions_rule(server, QJsonArray{dialogtest::session(1003, 3, "Beward", port)}));
        dialogtest::check(*dialog, {"Подъезд 1"});
        QVERIFY(dir.write("long.wav", wav(dialogtest::tone(4 * 1024 * 1024))));
        play(*dialog, dir.file("long.wav"));
        // Until the chunks stop: the device's buffers are full.
        QTRY_VERIFY_WITH_TIMEOUT(!child<QLabel>(*dialog, "playing_label")->text().startsWith("П"), 20000);
        QTest::qWait(500);
        QVERIFY(!dialogtest::idle(*dialog));
        QCOMPARE(VPlayAudioDialog::playAudioThreads().size(), 1);
        QPointer<PlayAudioThread> sender = VPlayAudioDialog::playAudioThreads().first();
        child<QPushButton>(*dialog, "file_btn")->click();
        QVERIFY(dialogtest::idle(*dialog));
        // Ended within the wait and deleted, not left to end on its own.
        QVERIFY(sender.isNull());
        QCOMPARE(to(server, "/api/closeintercomaudiosessions").size(), 1);
        QCOMPARE(answers.shown.size(), 0);
        QVERIFY(server.post("/_control/upload/start", "{}", "application/json").status == 200);
    }
};

VELUNAR_TEST(play_audio_dialog_test)

#include "test_play_audio_dialog.moc"
