// The intercom senders against the test server's raw listener, which records every
// byte a device would get: the request heads, the chunks and their pacing, the
// ISAPI preparation with its reopened sessions, refusals and stalls.
#include "api/client.h"
#include "core/logs/journal.h"
#include "core/utils/g711.h"
#include "db/server.h"
#include "db/servers.h"
#include "intercom/MicrophoneSocket.h"
#include "intercom/PlayAudioThread.h"
#include "support/recording_sleeper.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QThread>
#include <QtTest/QtTest>

namespace {

QList<logs::record> sound_records(qint64 since)
{
    return testsupport::journal_records_since(since, logs::category::sound);
}

QStringList texts(const QList<logs::record>& records, logs::message_level level)
{
    QStringList out;
    for (const logs::record& r : records) {
        if (r.level == level)
            out << r.lines.join(QLatin1Char('\n'));
    }
    return out;
}

bool any_holds(const QList<logs::record>& records, const QString& needle)
{
    for (const logs::record& r : records) {
        if (r.lines.join(QLatin1Char('\n')).contains(needle) || r.function.contains(needle))
            return true;
    }
    return false;
}

QByteArray counting(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char(i * 7 + 1);
    return out;
}

const QByteArray isapi_tail = "Authorization: Basic aGlrOjdtWA==\r\n"
                              "Content-Type: application/octet-stream\r\n"
                              "Connection: keep-alive\r\n\r\n";

QByteArray isapi(const QByteArray& step)
{
    return "PUT /ISAPI/System/TwoWayAudio/channels/1/" + step + " HTTP/1.1\r\n" + isapi_tail;
}

} // namespace

class senders_test : public QObject
{
    Q_OBJECT

    testsupport::test_server server;
    int raw = 0;

    QJsonObject session(int id, const QString& type, int port, const QString& login = QStringLiteral("hik"),
                        const QString& password = QStringLiteral("7mX"))
    {
        return QJsonObject{{"ID", id},          {"IP", "127.0.0.1"},  {"Port", port},
                           {"Login", login},    {"Password", password}, {"IntercomType", type},
                           {"CameraIDList", QJsonArray{3}}};
    }

    bool sessions_rule(const QJsonObject& s)
    {
        return server.add_rule(QJsonObject{
            {"path", "/api/openintercomaudiosessions"},
            {"body", QString::fromUtf8(QJsonDocument(QJsonObject{{"Sessions", QJsonArray{s}}}).toJson())}});
    }

    QList<testsupport::logged_request> to(const QString& path)
    {
        QList<testsupport::logged_request> found;
        for (const testsupport::logged_request& r : server.requests()) {
            if (r.path.compare(path, Qt::CaseInsensitive) == 0)
                found << r;
        }
        return found;
    }

    // Runs the thread to its end; the error codes it signalled.
    QList<int> run(PlayAudioThread& thread, int* playing = nullptr)
    {
        QSignalSpy errors(&thread, &PlayAudioThread::error);
        QSignalSpy plays(&thread, &PlayAudioThread::playing);
        thread.start();
        if (!thread.wait(20000))
            qWarning("the sender did not end");
        QCoreApplication::processEvents();
        QList<int> codes;
        for (const auto& args : errors)
            codes << args.first().toInt();
        if (playing)
            *playing = plays.size();
        return codes;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QString error;
        QVERIFY2(db::servers::instance()->add(QString(), server.address(), QStringLiteral("op"),
                                              QStringLiteral("p&ss w+rd%"), error, {}, {}, 5000),
                 qPrintable(error));
    }

    void init()
    {
        QVERIFY(server.clear_requests());
        QVERIFY(server.clear_raw());
        raw = server.raw_port();
        QVERIFY(raw > 0);
    }

    // Beward: the escaped credentials in the request line, every byte in 320-byte
    // chunks each followed by "--audio", the pauses asked of the sleeper.
    void beward()
    {
        const qint64 since = testsupport::journal_mark();
        testsupport::recording_sleeper sleeper;
        const QByteArray audio = counting(1000);
        PlayAudioThread thread(session(5, "Beward", raw, "a b", "p&ss w+rd%"), audio, "G.711U", 2);
        thread.set_sleeper(&sleeper);
        QCOMPARE(run(thread), QList<int>{0});

        QByteArray expected = "POST /cgi-bin/transmitaudio_cgi?user=a%20b&pwd=p%26ss%20w%2Brd%25 HTTP/1.1\r\n"
                              "Content-Type: G.711U;boundary=audio\r\n"
                              "Connection: Keep-Alive\r\n\r\n";
        for (int pass = 0; pass < 2; ++pass) {
            for (int at = 0; at < audio.size(); at += 320)
                expected += audio.mid(at, 320) + "--audio";
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().first().received, expected, testsupport::event_deadline_ms);
        QCOMPARE(sleeper.pauses(), QVector<qint64>(8, 20000).toList());

        const auto records = sound_records(since);
        const QStringList info = texts(records, logs::message_level::info);
        QCOMPARE(info.mid(0, 9),
                 (QStringList{"PlayAudioThread params: 127.0.0.1", "hostAddress: 127.0.0.1",
                              QStringLiteral("hostPort: %1").arg(raw), "user: a b", "password: hidden",
                              "intercomType: Beward", "CameraIDList:", "3", "sending audio complete"}));
        QVERIFY(any_holds(records, "audio sent ok. pos: 4"));
        QVERIFY(!any_holds(records, "p&ss w+rd%"));
        QVERIFY(!any_holds(sound_records(0), "p&ss w+rd%"));
    }

    // HikVision: close and open steps, each followed by a new session (the one it
    // replaces closed), then the audio in 120-byte chunks with the last session's data.
    void isapi_preparation()
    {
        testsupport::recording_sleeper sleeper;
        QVERIFY(sessions_rule(session(6, "HikVision", raw)));
        QVERIFY(sessions_rule(session(7, "HikVision", raw)));
        const QByteArray audio = counting(300);
        PlayAudioThread thread(session(5, "HikVision", raw), audio, "G.711A", 1);
        thread.set_sleeper(&sleeper);
        QCOMPARE(run(thread), QList<int>{0});
        QCOMPARE(thread.sessionId(), 7);

        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), 3, testsupport::event_deadline_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!server.raw_connections().last().open, testsupport::event_deadline_ms);
        const auto connections = server.raw_connections();
        QCOMPARE(connections.at(0).received, isapi("close"));
        QCOMPARE(connections.at(1).received, isapi("open"));
        QCOMPARE(connections.at(2).received, isapi("audioData") + audio);
        QCOMPARE(sleeper.pauses(), QVector<qint64>(3, 10000).toList());

        const auto opened = to("/api/openintercomaudiosessions");
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.first().value("CameraIDList"), QStringLiteral("[3]"));
        const auto closed = to("/api/closeintercomaudiosessions");
        QCOMPARE(closed.size(), 2);
        QCOMPARE(closed.at(0).value("IDList"), QStringLiteral("[5]"));
        QCOMPARE(closed.at(1).value("IDList"), QStringLiteral("[6]"));
    }

    void isapi_refusing_steps()
    {
        const qint64 since = testsupport::journal_mark();
        testsupport::recording_sleeper sleeper;
        const int refusing = testsupport::closed_port();
        QVERIFY(sessions_rule(session(6, "HiWatch", refusing)));
        QVERIFY(sessions_rule(session(7, "HiWatch", raw)));
        PlayAudioThread thread(session(5, "HiWatch", refusing), counting(200), "G.711U", 1);
        thread.set_sleeper(&sleeper);
        QCOMPARE(run(thread), QList<int>{0});
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().first().received, isapi("audioData") + counting(200),
                                  testsupport::event_deadline_ms);
        const QStringList errors = texts(sound_records(since), logs::message_level::error);
        QCOMPARE(errors.size(), 4);
        QCOMPARE(errors.at(0), QStringLiteral("PlayAudioThread::run hik preparation. step 1: close"));
        QVERIFY(errors.at(1).startsWith(QStringLiteral("connection to 127.0.0.1:%1 failed -> ").arg(refusing)));
        QCOMPARE(errors.at(2), QStringLiteral("PlayAudioThread::run hik preparation. step 2: open"));
    }

    void ends_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("error_lines");

        QTest::newRow("type in other letter case") << "hikvision" << true << "hik" << counting(500) << 1 << 0 << 0;
        QTest::newRow("empty audio") << "Beward" << true << "hik" << QByteArray() << 0 << 1 << 0;
        QTest::newRow("one chunk or less") << "Beward" << true << "hik" << counting(320) << 0 << 1 << 0;
        QTest::newRow("nothing listening") << "Beward" << false << "hik" << counting(500) << 1 << 0 << 2;
        QTest::newRow("line break in the login") << "Beward" << true << "a\r\nb" << counting(500) << 1 << 0 << 1;
    }

    void ends()
    {
        QFETCH(QString, type);
        QFETCH(bool, listening);
        QFETCH(QString, login);
        QFETCH(QByteArray, audio);
        QFETCH(int, code);
        QFETCH(int, connections);
        QFETCH(int, error_lines);

        const qint64 since = testsupport::journal_mark();
        testsupport::recording_sleeper sleeper;
        PlayAudioThread thread(session(5, type, listening ? raw : testsupport::closed_port(), login), audio, "G.711U", 1);
        thread.set_sleeper(&sleeper);
        int playing = 0;
        QCOMPARE(run(thread, &playing), QList<int>{code});
        if (code == 0)
            QCOMPARE(playing, (audio.size() + 319) / 320 + 1);
        if (connections > 0) {
            QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), connections, testsupport::event_deadline_ms);
        } else {
            QTest::qWait(100);
            QCOMPARE(server.raw_connections().size(), 0);
        }
        QCOMPARE(texts(sound_records(since), logs::message_level::error).size(), error_lines);
    }

    // A device that stops reading: stop ends the sender at its next look at the
    // stop request, without an error signal.
    void stop_while_stalled()
    {
        const auto started = server.post("/_control/upload/start", "{}", "application/json").json();
        const int port = started.value("port").toInt();
        QVERIFY(port > 0);
        QCOMPARE(server.post("/_control/upload/mode", R"({"read_body": false})", "application/json").status, 200);
        const qint64 since = testsupport::journal_mark();
        testsupport::recording_sleeper sleeper;
        PlayAudioThread thread(session(5, "Beward", port), QByteArray(4 * 1024 * 1024, 'x'), "G.711U", 1);
        thread.set_sleeper(&sleeper);
        QSignalSpy errors(&thread, &PlayAudioThread::error);
        QSignalSpy plays(&thread, &PlayAudioThread::playing);
        thread.start();
        // Until the chunks stop: the device's buffers are full.
        int seen = -1;
        for (int i = 0; i < 100 && seen != plays.size(); ++i) {
            seen = plays.size();
            QTest::qWait(300);
        }
        QVERIFY(seen > 0);
        QVERIFY(thread.isRunning());
        thread.stop();
        QVERIFY(thread.wait(testsupport::event_deadline_ms));
        QCoreApplication::processEvents();
        QCOMPARE(errors.size(), 0);
        QVERIFY(texts(sound_records(since), logs::message_level::info).contains("sending audio complete"));
    }

    void microphone_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<char>("silence");
        QTest::newRow("µ-law") << "G.711U" << char(0xFF);
        QTest::newRow("A-law") << "G.711A" << char(0xD5);
    }

    // Blocks offered while the sender connects follow the head in order, converted.
    void microphone()
    {
        QFETCH(QString, codec);
        QFETCH(char, silence);
        auto* sender = new MicrophoneSocket(session(5, "Beward", raw), codec);
        QThread thread;
        sender->moveToThread(&thread);
        connect(&thread, &QThread::started, sender, &MicrophoneSocket::start);
        connect(&thread, &QThread::finished, sender, &MicrophoneSocket::stop);
        QSignalSpy connected(sender, &MicrophoneSocket::onConnected);
        QSignalSpy disconnected(sender, &MicrophoneSocket::onDisconnected);
        thread.start();
        sender->offer(QByteArray(320, '\0'));
        sender->offer(QByteArray(4, '\x10'));
        const QByteArray head = "POST /cgi-bin/transmitaudio_cgi?user=hik&pwd=7mX HTTP/1.1\r\nContent-Type: "
                                + codec.toUtf8() + ";boundary=audio\r\nConnection: Keep-Alive\r\n\r\n";
        const QByteArray second = codec == "G.711U" ? utils::g711::encode_ulaw(QByteArray(4, '\x10'))
                                                    : utils::g711::encode_alaw(QByteArray(4, '\x10'));
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().first().received,
                                  head + QByteArray(160, silence) + "--audio" + second + "--audio", testsupport::event_deadline_ms);
        QCOMPARE(connected.size(), 1);
        thread.quit();
        QVERIFY(thread.wait(testsupport::event_deadline_ms));
        QCOMPARE(disconnected.size(), 1);
        // After stop, blocks go nowhere.
        sender->offer(QByteArray(320, '\0'));
        sender->processReadData(QByteArray(320, '\0'));
        QTRY_VERIFY_WITH_TIMEOUT(!server.raw_connections().first().open, testsupport::event_deadline_ms);
        QCOMPARE(server.raw_connections().first().received.size(), head.size() + 160 + 7 + 2 + 7);
        delete sender;
    }

    void microphone_refused()
    {
        MicrophoneSocket sender(session(5, "Beward", testsupport::closed_port()), "G.711U");
        QSignalSpy errors(&sender, &MicrophoneSocket::error);
        QSignalSpy connected(&sender, &MicrophoneSocket::onConnected);
        sender.offer(QByteArray(320, '\0'));
        sender.start();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toInt(), 2);
        QCOMPARE(connected.size(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(server.raw_connections().size(), 0);
    }

    // Past 2 s of queued sound, blocks are dropped.
    void microphone_queue_is_bounded()
    {
        MicrophoneSocket sender(session(5, "Beward", raw), "G.711U");
        const qint64 since = testsupport::journal_mark();
        for (int i = 0; i < 3; ++i)
            sender.offer(QByteArray(MicrophoneSocket::max_queued_bytes / 2, '\0'));
        QVERIFY(any_holds(sound_records(since), "dropped"));
        sender.start();
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().size(), 1, testsupport::event_deadline_ms);
        QTRY_COMPARE_WITH_TIMEOUT(server.raw_connections().first().received.size(),
                                  Intercom::beward_head("hik", "7mX", "G.711U").size() + 2 * (8000 + 7),
                                  testsupport::event_deadline_ms);
        sender.stop();
    }
};

VELUNAR_TEST(senders_test)

#include "test_senders.moc"
