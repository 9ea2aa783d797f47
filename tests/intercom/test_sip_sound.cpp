// Door calls on the real sound devices of a private PulseAudio: what the operator's
// speaker plays of the door's tone, with a microphone that hands its sound over in
// small blocks and one that hands it in blocks of seconds; and a server that fails:
// killed during an answered call, killed and started again between calls, killed as
// an INVITE arrives, and absent when the SIP client starts. The door is the demo's
// door (tools/demo_door.py, a process of its own) calling through the test server's
// relay; it counts the RTP packets of each answered call at its end.
#include "db/servers.h"
#include "intercom/IncomingCallWidget.h"
#include "intercom/sip_client.h"
#include "intercom/sip_test_helpers.h"
#include "support/private_pulse.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QUdpSocket>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const QString client_login = QStringLiteral("3107");
const QString client_secret = QStringLiteral("client-secret-3107");
const QString door_login = QStringLiteral("door-5");
const QString door_secret = QStringLiteral("door-5-secret");
constexpr int wait_ms = 20000;
// The pace at which the idle client lists its sound devices anew.
constexpr int sound_check_ms = 1000;
// An answered call of call_s seconds carries 50 packets a second each way; a sound
// that works sends far more than this, even when its device opens late on a busy
// machine; one that failed at once (about 0.8 s of packets before the sound graph
// gave up) fewer.
constexpr int call_s = 4;
constexpr int live_packets = 60;

// What the operator hears: the speaker (the null sink "sink") recorded through its
// monitor at the sink's own rate while an answered call of heard_call_s seconds
// runs. The door's tone (tools/demo_door.py) is 425 Hz.
constexpr int heard_call_s = 6;
constexpr int speaker_rate = 8000;
constexpr double door_tone_hz = 425;
// Each second of the call's sound from its second on plays sound in at least this
// share of its samples.
constexpr double heard_share = 0.9;

// The sound one second of the recording holds: the share of its samples that are
// not silent. The seconds count from the call's first sound, not from the answer:
// how long the answer takes to bring the first sound (the answer's SIP exchange
// and the start of the call's streams, on threads of normal priority) is not what
// the shares measure, and on a busy machine it passes a second. What the recording
// holds before the call's sound is the ring's end (it stops at the answer), then
// silence: the call's sound is what follows the first silence of call_gap samples.
constexpr size_t call_gap = speaker_rate / 20;
struct heard_sound {
    std::vector<double> shares;  // per whole second from the first sound
    double strongest_hz = 0;     // over the seconds measured
    double first_sound_s = 0;    // the first sample with sound, from the answer
    double last_sound_s = 0;     // the last sample with sound, from the answer
};

// The power of one frequency in the samples (Goertzel).
double power_at(const std::vector<qint16>& samples, double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / speaker_rate);
    double s1 = 0;
    double s2 = 0;
    for (const qint16 x : samples) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

heard_sound hear(const QByteArray& pcm)
{
    std::vector<qint16> samples(size_t(pcm.size() / 2));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
    heard_sound heard;
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0)
            last = i + 1;
    }
    size_t first = samples.size();
    size_t silent = 0;
    for (size_t i = 0; i < samples.size() && first == samples.size(); ++i) {
        if (samples[i] == 0)
            ++silent;
        else if (silent >= call_gap)
            first = i;
        else
            silent = 0;
    }
    if (last == 0 || first >= last)
        return heard;
    heard.first_sound_s = double(first) / speaker_rate;
    heard.last_sound_s = double(last) / speaker_rate;
    for (size_t from = first; from + speaker_rate <= last; from += speaker_rate) {
        int sounding = 0;
        for (size_t i = from; i < from + speaker_rate; ++i)
            sounding += samples[i] != 0 ? 1 : 0;
        heard.shares.push_back(double(sounding) / speaker_rate);
    }
    // The strongest frequency of the seconds measured (the second to the last whole
    // one), on a 5 Hz grid of the telephone band.
    if (heard.shares.size() > 1) {
        const std::vector<qint16> measured(samples.begin() + long(first + speaker_rate),
                                           samples.begin() + long(first + heard.shares.size() * speaker_rate));
        double best = -1;
        for (double hz = 100; hz <= 3800; hz += 5) {
            const double power = power_at(measured, hz);
            if (power > best) {
                best = power;
                heard.strongest_hz = hz;
            }
        }
    }
    return heard;
}

QString shares_text(const std::vector<double>& shares)
{
    QStringList parts;
    for (const double share : shares)
        parts.append(QString::number(share, 'f', 2));
    return parts.join(QLatin1Char(' '));
}

struct rtp_counts {
    int sent = -1;
    int received = -1;
};

rtp_counts counts_of(const QByteArray& said)
{
    static const QRegularExpression line(QStringLiteral("RTP: sent (\\d+), received (\\d+)"));
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(said));
    rtp_counts counts;
    if (m.hasMatch()) {
        counts.sent = m.captured(1).toInt();
        counts.received = m.captured(2).toInt();
    }
    return counts;
}

// Every thread of the process to the round-robin real-time class, as a desktop's sound
// server runs (rtkit) and as a door is a device of its own: the tests beside this one
// load the machine, and a starved sound server or door leaves gaps in what the speaker
// plays (100-350 ms at a load of 25 on 8 cores) that no client could fill. Where the
// system refuses (no CAP_SYS_NICE), the process keeps its class.
void run_in_real_time(qint64 pid)
{
    constexpr int priority = 10;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        sched_param param{};
        param.sched_priority = priority;
        sched_setscheduler(pid_t(task.toLongLong()), SCHED_RR, &param);
    }
}

QPushButton* button(IncomingCallWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
}

// The window's line that says the call has no sound, when it shows.
bool says_no_sound(IncomingCallWidget* window)
{
    const auto* label = window ? window->findChild<QLabel*>(QStringLiteral("sound_label")) : nullptr;
    return label && label->isVisible() && label->text() == QStringLiteral("Звук недоступен");
}

} // namespace

class sip_sound_test : public QObject
{
    Q_OBJECT

    testsupport::private_pulse pulse;
    testsupport::temp_dir dir;
    testsupport::test_server server;
    std::unique_ptr<db::sip::client> facade;
    QWidget main_window;
    int port = 0;

    std::unique_ptr<db::sip::client> make_client(QString& error)
    {
        db::sip::engine_options options;
        options.in_process = true;
        options.folder = dir.file("client");
        options.use_files = false;
        options.sound_check_ms = sound_check_ms;
        auto made = std::make_unique<db::sip::client>(options);
        made->set_alert([](QWidget*) {});
        made->set_main_window(&main_window);
        made->set_server("127.0.0.1", QString::number(port), client_login, client_secret);
        made->init();
        if (!QTest::qWaitFor([&made] { return made->state() == uint(db::sip::client::connected); }, wait_ms)) {
            error = QStringLiteral("not connected: %1").arg(made->state_text());
            return nullptr;
        }
        return made;
    }

    // The sound server, started (again) over the same folder, so at the same socket.
    bool start_sound()
    {
        if (!pulse.start(dir.file("pulse"), QStringLiteral("sink")))
            return false;
        run_in_real_time(pulse.pid());
        return true;
    }

    void start_door(QProcess& door, int seconds)
    {
        siptest::start_demo_door(door, port, seconds,
                                 {QStringLiteral("--user"), door_login, QStringLiteral("--password"), door_secret,
                                  QStringLiteral("--to"), client_login});
        if (door.waitForStarted(wait_ms))
            run_in_real_time(door.processId());
    }

    IncomingCallWidget* ringing()
    {
        if (!QTest::qWaitFor([this] { return facade->call_window() != nullptr; }, wait_ms))
            return nullptr;
        return facade->call_window();
    }

    // What the door said once it ended (within wait_ms).
    QByteArray door_end(QProcess& door)
    {
        if (door.state() != QProcess::NotRunning)
            door.waitForFinished(wait_ms);
        return door.readAll();
    }

    // A call from the door, answered; the door hangs up after `seconds`. Its counts.
    rtp_counts answered_call(int seconds, QByteArray& said)
    {
        QProcess door;
        start_door(door, seconds);
        QPointer<IncomingCallWidget> window = ringing();
        if (!window) {
            said = door_end(door);
            return {};
        }
        QTest::mouseClick(button(window, "accept_btn"), Qt::LeftButton);
        QTest::qWaitFor([&window] { return window.isNull(); }, wait_ms);
        said = door_end(door);
        return counts_of(said);
    }

private slots:
    void initTestCase()
    {
        const siptest::pulse_start sound = siptest::start_pulse(pulse, dir);
        if (sound == siptest::pulse_start::not_installed)
            QSKIP("pulseaudio is not installed");
        QVERIFY(sound == siptest::pulse_start::started);
        run_in_real_time(pulse.pid());
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed");
        const QJsonArray cameras{QJsonObject{
            {"CameraID", 41}, {"Name", "Калитка"},
            {"Devices", QJsonArray{QJsonObject{{"ID", 77}, {"SipLogin", door_login}}}}}};
        QString error;
        QVERIFY2(siptest::start_main_server(server, dir, cameras, client_login, client_secret, error),
                 qPrintable(error));
        port = server.sip_port();
        QVERIFY(server.sip_account(door_login, door_secret));
        facade = make_client(error);
        QVERIFY2(facade, qPrintable(error));
    }

    void cleanup()
    {
        // The microphone of the sound server as it started (a row may have changed it).
        pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("sink.monitor")});
        if (IncomingCallWidget* left = facade ? facade->call_window() : nullptr)
            left->close();
        if (facade)
            QTRY_COMPARE_WITH_TIMEOUT(facade->call_id(), -1, wait_ms);
    }

    void cleanupTestCase()
    {
        facade.reset();
        db::servers::instance()->remove(QString());
    }

    // With the sound server there, an answered call carries sound both ways and the
    // window says nothing of it.
    void answered_call_has_sound()
    {
        QProcess door;
        start_door(door, call_s);
        QPointer<IncomingCallWidget> window = ringing();
        QVERIFY2(window, door.readAll().constData());
        QVERIFY(!says_no_sound(window));
        QTest::mouseClick(button(window, "accept_btn"), Qt::LeftButton);
        QTest::qWait(1500);
        QVERIFY(!window.isNull());
        QVERIFY(!says_no_sound(window));
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
        const QByteArray said = door_end(door);
        const rtp_counts counts = counts_of(said);
        qInfo("the door sent %d and received %d RTP packets", counts.sent, counts.received);
        QVERIFY2(counts.received >= live_packets && counts.sent >= live_packets, said.constData());
        QCOMPARE(facade->state_text(), QStringLiteral("Подключено"));
    }

    // What the operator hears of the door's tone: the speaker plays it whole, each
    // second from the second to the last whole one, whatever blocks the microphone
    // hands its sound over in: another sink's monitor (blocks of milliseconds) or
    // PulseAudio's sine source (blocks of 2 s, as some pipe and network sources give).
    void speaker_plays_the_door_data()
    {
        QTest::addColumn<QStringList>("microphone");  // the module loaded
        QTest::addColumn<QString>("source");
        // An idle null sink renders its silence in blocks of seconds: a listener of
        // its own keeps it running in small ones, as a real microphone runs.
        QTest::addColumn<bool>("warm");
        // Another host sends RTP to the call's media port all through the call.
        QTest::addColumn<bool>("stranger");
        const QStringList sink_monitor{QStringLiteral("module-null-sink"), QStringLiteral("sink_name=mic"),
                                       QStringLiteral("rate=8000"), QStringLiteral("channels=1")};
        QTest::newRow("small blocks: a sink's monitor") << sink_monitor << QStringLiteral("mic.monitor") << true << false;
        QTest::newRow("large blocks: the sine source")
            << QStringList{QStringLiteral("module-sine-source"), QStringLiteral("source_name=sine"),
                           QStringLiteral("rate=8000"), QStringLiteral("frequency=1000")}
            << QStringLiteral("sine") << false << false;
        QTest::newRow("small blocks, another host's RTP to the call") << sink_monitor << QStringLiteral("mic.monitor")
                                                                       << true << true;
    }

    void speaker_plays_the_door()
    {
        QFETCH(QStringList, microphone);
        QFETCH(QString, source);
        QFETCH(bool, warm);
        QFETCH(bool, stranger);
        QVERIFY(server.sip_clear());
        QVERIFY(pulse.pactl(QStringList{QStringLiteral("load-module")} + microphone));
        QVERIFY(pulse.pactl({QStringLiteral("set-default-source"), source}));
        QProcess listener;
        if (warm) {
            listener.setStandardOutputFile(QProcess::nullDevice());
            listener.start(QStringLiteral("pacat"), {QStringLiteral("--record"), QStringLiteral("--device=") + source,
                                                     QStringLiteral("--latency-msec=20")});
            QVERIFY(listener.waitForStarted(wait_ms));
        }
        QTest::qWait(2 * sound_check_ms);

        QProcess door;
        start_door(door, heard_call_s);
        QPointer<IncomingCallWidget> window = ringing();
        QVERIFY2(window, door.readAll().constData());
        QProcess speaker;
        speaker.start(QStringLiteral("pacat"),
                      {QStringLiteral("--record"), QStringLiteral("--device=sink.monitor"),
                       QStringLiteral("--rate=%1").arg(speaker_rate), QStringLiteral("--channels=1"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--latency-msec=20")});
        QVERIFY(speaker.waitForStarted(wait_ms));
        // The monitor is recording once its silence comes; the call is answered then.
        QVERIFY(QTest::qWaitFor([&speaker] { return speaker.bytesAvailable() > 0; }, wait_ms));
        speaker.readAll();
        QTest::mouseClick(button(window, "accept_btn"), Qt::LeftButton);
        // Another host's RTP (silence, a stream of its own) at 50 packets a second to
        // the media port of the client's answer.
        QUdpSocket far;
        QTimer far_sender;
        int far_sent = 0;
        if (stranger) {
            QVERIFY(far.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
            int media_port = 0;
            QVERIFY(QTest::qWaitFor([&] {
                for (const testsupport::sip_datagram& d : server.sip_datagrams()) {
                    if (d.status == 200 && d.text.contains(QStringLiteral("m=audio ")))
                        media_port = d.text.section(QStringLiteral("m=audio "), 1).section(QLatin1Char(' '), 0, 0).toInt();
                }
                return media_port > 0;
            }, wait_ms));
            connect(&far_sender, &QTimer::timeout, this, [&far, &far_sent, media_port] {
                QByteArray packet(12 + 160, char(0xff));
                packet[0] = char(0x80);
                packet[1] = char(0);
                const quint16 seq = quint16(far_sent);
                const quint32 stamp = quint32(far_sent) * 160;
                packet[2] = char(seq >> 8);
                packet[3] = char(seq);
                for (int i = 0; i < 4; ++i)
                    packet[4 + i] = char(stamp >> (24 - 8 * i));
                packet[8] = char(0x5e);
                packet[9] = char(0xa1);
                packet[10] = char(0x7c);
                packet[11] = char(0x33);
                far.writeDatagram(packet, QHostAddress::LocalHost, quint16(media_port));
                ++far_sent;
            });
            far_sender.start(20);
        }
        bool lost_sound = false;
        QVERIFY(QTest::qWaitFor(
            [&window, &lost_sound] {
                lost_sound = lost_sound || says_no_sound(window);
                return window.isNull();
            },
            wait_ms));
        const QByteArray pcm = speaker.readAll();
        speaker.kill();
        speaker.waitForFinished(wait_ms);
        const QByteArray said = door_end(door);
        listener.kill();
        listener.waitForFinished(wait_ms);

        far_sender.stop();
        const heard_sound heard = hear(pcm);
        qInfo("%s: the speaker played from %.2f s to %.2f s of %.1f s recorded; sound per second: %s; strongest "
              "%.0f Hz; the window said it had no sound: %s; another host's RTP packets: %d; the door: %s",
              QTest::currentDataTag(), heard.first_sound_s, heard.last_sound_s, pcm.size() / 2.0 / speaker_rate,
              qPrintable(shares_text(heard.shares)), heard.strongest_hz, lost_sound ? "yes" : "no", far_sent,
              qPrintable(QString::fromUtf8(said).simplified().right(40)));
        if (stranger)
            QVERIFY(far_sent >= 50 * (heard_call_s - 2));
        // The sound lasts the call, less the start of its sound and the end of the call.
        QVERIFY2(heard.last_sound_s >= heard_call_s - 1.5, qPrintable(QString::number(heard.last_sound_s)));
        QVERIFY(heard.shares.size() >= 3);
        for (size_t second = 1; second < heard.shares.size(); ++second)
            QVERIFY2(heard.shares[second] >= heard_share, qPrintable(shares_text(heard.shares)));
        QVERIFY2(std::abs(heard.strongest_hz - door_tone_hz) <= 10, qPrintable(QString::number(heard.strongest_hz)));
    }

    // Killed during an answered call: the window says so while the call runs on, the
    // journal says why, and the program runs on when the door hangs up.
    void killed_during_an_answered_call()
    {
        const qint64 mark = testsupport::journal_mark();
        QProcess door;
        start_door(door, 8);
        QPointer<IncomingCallWidget> window = ringing();
        QVERIFY2(window, door.readAll().constData());
        QTest::mouseClick(button(window, "accept_btn"), Qt::LeftButton);
        QTest::qWait(2000);
        pulse.kill();
        QTRY_VERIFY_WITH_TIMEOUT(says_no_sound(window), wait_ms);
        QVERIFY(door.state() != QProcess::NotRunning);
        QVERIFY(!button(window, "reject_btn")->isHidden());
        QVERIFY(!button(window, "open_btn")->isHidden());
        QVERIFY(siptest::any_contains(siptest::old_log_since(mark), QStringLiteral("no sound")));
        const bool ended = QTest::qWaitFor([&window] { return window.isNull(); }, wait_ms);
        const QByteArray said = door_end(door);
        QVERIFY2(ended, said.constData());
        QVERIFY2(said.contains("Hung up."), said.constData());
        QCOMPARE(facade->call_id(), -1);
        QVERIFY(start_sound());
    }

    // Killed and started again while no call runs: the next three calls ring, are
    // answered and carry RTP both ways.
    void restarted_while_idle()
    {
        pulse.kill();
        QTest::qWait(1000);
        QVERIFY(start_sound());
        QTest::qWait(2 * sound_check_ms);
        for (int call = 0; call < 3; ++call) {
            QByteArray said;
            const rtp_counts counts = answered_call(call_s, said);
            qInfo("call %d: the door sent %d and received %d RTP packets", call + 1, counts.sent, counts.received);
            QVERIFY2(counts.received >= live_packets && counts.sent >= live_packets, said.constData());
        }
    }

    // Killed as an INVITE arrives: the program runs on, the answered call says it has
    // no sound, and once the server is back the next call works.
    void killed_as_an_invite_arrives()
    {
        QVERIFY(server.sip_clear());
        QProcess door;
        start_door(door, 30);
        QVERIFY(QTest::qWaitFor([this] { return !siptest::requests_of(server, "INVITE").isEmpty(); }, wait_ms));
        pulse.kill();
        QPointer<IncomingCallWidget> window = ringing();
        QVERIFY2(window, door.readAll().constData());
        QTest::mouseClick(button(window, "accept_btn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(says_no_sound(window), wait_ms);
        QTest::mouseClick(button(window, "reject_btn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
        door_end(door);
        QVERIFY(start_sound());
        QTest::qWait(2 * sound_check_ms);
        QByteArray said;
        const rtp_counts counts = answered_call(call_s, said);
        qInfo("the next call: the door sent %d and received %d RTP packets", counts.sent, counts.received);
        QVERIFY2(counts.received >= live_packets && counts.sent >= live_packets, said.constData());
    }

    // No sound server when the client starts: the connection state and the window say
    // so, and the door still opens and the call still ends.
    void no_sound_server_at_start()
    {
        facade.reset();
        pulse.kill();
        QString error;
        facade = make_client(error);
        QVERIFY2(facade, qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(facade->state_text(), QStringLiteral("Подключено, нет звукового устройства"),
                                  wait_ms);
        QVERIFY(server.clear_requests());
        QProcess door;
        start_door(door, call_s);
        QPointer<IncomingCallWidget> window = ringing();
        QVERIFY2(window, door.readAll().constData());
        QVERIFY(says_no_sound(window));
        QTest::mouseClick(button(window, "open_btn"), Qt::LeftButton);
        int opened = 0;
        for (const auto& r : server.requests()) {
            if (r.path.compare("/api/callControlledDevice", Qt::CaseInsensitive) == 0 && r.value("CameraID") == "41"
                && r.value("ControlledDeviceID") == "77")
                ++opened;
        }
        QCOMPARE(opened, 1);
        QTest::mouseClick(button(window, "accept_btn"), Qt::LeftButton);
        QTest::qWait(1000);
        QVERIFY(says_no_sound(window));
        QTest::mouseClick(button(window, "reject_btn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
        door_end(door);

        // The server comes: the state says nothing more, and the next call has sound.
        QVERIFY(start_sound());
        QTRY_COMPARE_WITH_TIMEOUT(facade->state_text(), QStringLiteral("Подключено"), wait_ms);
        QByteArray said;
        const rtp_counts counts = answered_call(call_s, said);
        qInfo("once the server came: the door sent %d and received %d RTP packets", counts.sent, counts.received);
        QVERIFY2(counts.received >= live_packets && counts.sent >= live_packets, said.constData());
    }
};

VELUNAR_TEST(sip_sound_test)
#include "test_sip_sound.moc"
