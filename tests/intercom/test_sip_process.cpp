// The SIP library in a process of its own: a door's call rings through the SIP
// process; the process killed while idle and during an answered call leaves the
// program running, says so, ends the call and is started again, and the next door's
// call rings; a process that cannot start is tried again after a growing wait; the
// process ends when its channel closes (the program ended).
#include "core/utils/manual_clock.h"
#include "db/servers.h"
#include "intercom/IncomingCallWidget.h"
#include "intercom/sip_client.h"
#include "intercom/sip_relay_fixture.h"
#include "sip/sip_frame_reader.h"
#include "sip/sip_process_engine.h"
#include "support/private_pulse.h"
#include "support/sip_door.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>

#include <csignal>

namespace {

const QString client_login = QStringLiteral("3105");
const QString client_secret = QStringLiteral("client-secret-3105");
constexpr int wait_ms = 15000;

// The process has ended (orphaned, it is reaped by the system once it ends: a
// zombie counts as ended).
bool process_gone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int state_at = line.lastIndexOf(')') + 2;
    return state_at < 2 || line.size() <= state_at || line.at(state_at) == 'Z' || line.at(state_at) == 'X';
}

// The engine's liveness check on a clock for the scope's life.
struct clock_scope {
    clock_scope(db::sip::process_engine* engine, utils::clock* clock)
        : engine(clock ? engine : nullptr)
    {
        if (this->engine)
            this->engine->set_clock(clock);
    }
    ~clock_scope()
    {
        if (engine)
            engine->set_clock(nullptr);
    }
    db::sip::process_engine* engine;
};

} // namespace

class sip_process_test : public QObject, siptest::relay_fixture
{
    Q_OBJECT

    // door: 4317, camera 31

    QString client_uri() const { return QStringLiteral("sip:%1@127.0.0.1:%2").arg(client_login).arg(relay_port); }

    db::sip::process_engine* child() const
    {
        return dynamic_cast<db::sip::process_engine*>(facade->sip_engine());
    }

    IncomingCallWidget* ring()
    {
        if (!door->call(client_uri()))
            return nullptr;
        if (!QTest::qWaitFor([this] { return facade->call_window() != nullptr; }, wait_ms))
            return nullptr;
        return facade->call_window();
    }

private slots:
    void initTestCase()
    {
        const QJsonArray cameras{
            QJsonObject{{"CameraID", 31}, {"Name", "Подъезд 1"},
                        {"Devices", QJsonArray{QJsonObject{{"ID", 64}, {"SipLogin", "4317"}}}}}};
        // The program's way: the SIP library in the SIP process.
        in_process = false;
        door_login = QStringLiteral("4317");
        answer_boxes = false;
        siptest::pulse_start sound = siptest::pulse_start::started;
        const QString error = start(cameras, client_login, client_secret, wait_ms, &sound);
        if (sound == siptest::pulse_start::not_installed)
            QSKIP("pulseaudio is not installed");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(child());
        QVERIFY(!facade->sip_client());
    }

    void cleanup()
    {
        if (IncomingCallWidget* left = facade ? facade->call_window() : nullptr)
            left->close();
        if (door) {
            door->hang_up();
            QTRY_VERIFY_WITH_TIMEOUT(door->idle(), wait_ms);
        }
    }

    void cleanupTestCase() { stop(); }

    // A door's call rings through the SIP process: the window over its camera; the
    // operator's reject reaches the door as a decline.
    void door_rings_through_the_process()
    {
        QVERIFY(child()->child_pid() > 0);
        QPointer<IncomingCallWidget> window = ring();
        QVERIFY(window);
        QCOMPARE(window->findChild<QLabel*>("caller_label")->text(), QStringLiteral("Подъезд 1"));
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("OutgoingRinging"), wait_ms);
        QTest::mouseClick(window->findChild<QPushButton*>("reject_btn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("Released"), wait_ms);
        QCOMPARE(door->end_code(), 603);
        QVERIFY(facade->sip_engine()->inputDevices().size() >= 1);
    }

    // The SIP process killed (as by a crash of the library) while idle and during an
    // answered call: the program runs on and says so in its journal and its state, the
    // call ends, the process is started again, the account registers again and the
    // door's next call rings.
    void process_killed_data()
    {
        QTest::addColumn<bool>("in_call");
        QTest::addColumn<int>("signal");
        QTest::newRow("idle, killed") << false << SIGKILL;
        QTest::newRow("answered call, killed") << true << SIGKILL;
        // As when the library crashes on what a peer sent.
        QTest::newRow("answered call, crashed") << true << SIGSEGV;
        // As when the library hangs on what a peer sent: the process runs no more
        // and answers nothing, but no crash ends it.
        QTest::newRow("idle, stopped") << false << SIGSTOP;
        QTest::newRow("answered call, stopped") << true << SIGSTOP;
    }

    void process_killed()
    {
        QFETCH(bool, in_call);
        QFETCH(int, signal);
        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
        QPointer<IncomingCallWidget> window;
        if (in_call) {
            window = ring();
            QVERIFY(window);
            QTest::mouseClick(window->findChild<QPushButton*>("accept_btn"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(door->reached("StreamsRunning"), wait_ms);
        }
        const int starts = child()->starts();
        const qint64 pid = child()->child_pid();
        QVERIFY(pid > 0);
        // The liveness check's time passes on the test's clock.
        const bool hangs = signal == SIGSTOP;
        utils::manual_clock clock;
        const clock_scope checks(child(), hangs ? &clock : nullptr);
        QSignalSpy states(facade.get(), &db::sip::client::state_changed);
        const qint64 mark = testsupport::journal_mark();
        QElapsedTimer since_kill;
        since_kill.start();
        qint64 registered_ms = -1;
        const QMetaObject::Connection registration =
            connect(facade.get(), &db::sip::client::state_changed, this, [&](uint state) {
                if (state == uint(db::sip::client::connected) && registered_ms < 0)
                    registered_ms = since_kill.elapsed();
            });
        QCOMPARE(::kill(pid_t(pid), signal), 0);
        if (hangs) {
            // Asked, and no answer within the bound.
            QVERIFY(states.isEmpty());
            clock.advance(db::sip::process_engine::alive_check_ms);
            QVERIFY(states.isEmpty());
            clock.advance(db::sip::process_engine::answer_wait_ms);
        }

        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), wait_ms);
        QCOMPARE(states.first().first().toUInt(), uint(db::sip::client::restarting));
        QCOMPARE(facade->state_text(), QStringLiteral("Домофон перезапускается"));
        const QString ended =
            hangs ? QStringLiteral("sip. the SIP process ended: it did not answer for %1 ms and was killed")
                        .arg(db::sip::process_engine::answer_wait_ms)
                  : QStringLiteral("sip. the SIP process ended: it crashed (exit code %1)").arg(signal);
        QTRY_VERIFY_WITH_TIMEOUT(siptest::any_contains(siptest::old_log_since(mark), ended), wait_ms);
        QVERIFY(siptest::old_log_since(mark).contains("sip state: Домофон перезапускается. error code: -1"));
        if (in_call) {
            QVERIFY(siptest::any_contains(siptest::old_log_since(mark), "ended: the intercom is restarting"));
            // The call's window says why its call ended, then goes by itself.
            QVERIFY(window);
            QCOMPARE(facade->call_id(), -1);
            QVERIFY(!facade->call_window());
            QCOMPARE(window->findChild<QLabel*>("sound_label")->text(), QStringLiteral("Домофон перезапускается"));
            QVERIFY(window->findChild<QLabel*>("sound_label")->isVisibleTo(window));
            QVERIFY(window->findChild<QPushButton*>("accept_btn")->isHidden());
            // The door hears nothing of the dead process: its caller hangs up.
            door->hang_up();
            QTRY_VERIFY_WITH_TIMEOUT(door->idle(), wait_ms);
        }
        QVERIFY(main_window.isEnabled());

        QTRY_COMPARE_WITH_TIMEOUT(facade->state(), uint(db::sip::client::connected), wait_ms);
        disconnect(registration);
        QCOMPARE(child()->starts(), starts + 1);
        QVERIFY(child()->child_pid() != pid);
        QPointer<IncomingCallWidget> next = ring();
        QVERIFY(next);
        const qint64 rings_ms = since_kill.elapsed();
        if (hangs)
            QVERIFY(process_gone(pid));
        qInfo("signal %d %s: registered again after %lld ms, the next call rang after %lld ms", signal,
              in_call ? "in a call" : "idle", registered_ms, rings_ms);
        QVERIFY2(rings_ms < wait_ms, qPrintable(QString::number(rings_ms)));
        if (in_call)
            QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), wait_ms);
        next->close();
        QTRY_VERIFY_WITH_TIMEOUT(door->reached("Released"), wait_ms);
    }

    // A SIP process that cannot start is tried again after a wait that doubles up to
    // its bound; each failure is journalled and reported as a restart.
    void back_off_when_it_cannot_start()
    {
        QList<int> delays;
        QList<std::function<void()>> pending;
        const qint64 mark = testsupport::journal_mark();
        db::sip::engine_options options;
        options.folder = dir.file("missing");
        db::sip::process_engine engine(options, nullptr, dir.file("no-such-program"),
                                       [&](int delay_ms, std::function<void()> work) {
                                           delays.append(delay_ms);
                                           pending.append(std::move(work));
                                       });
        QSignalSpy states(&engine, &db::sip::process_engine::stateChanged);
        const QList<int> expected{250, 500, 1000, 2000, 4000, 8000, 8000};
        for (int attempt = 0; attempt < expected.size(); ++attempt) {
            QTRY_COMPARE_WITH_TIMEOUT(delays.size(), attempt + 1, wait_ms);
            QCOMPARE(engine.child_pid(), 0);
            if (attempt + 1 < expected.size())
                pending.takeFirst()();
        }
        QCOMPARE(delays, expected);
        QCOMPARE(engine.starts(), expected.size());
        QCOMPARE(states.size(), expected.size());
        QCOMPARE(states.first().at(1).toInt(), db::sip::restarting_code);
        QVERIFY(siptest::any_contains(siptest::old_log_since(mark),
                                      "sip. the SIP process ended: it could not start"));
        QVERIFY(engine.inputDevices().size() == 1);
    }

    // The SIP process ends when its channel closes (the program ended or died): it
    // unregisters and is gone within its bound.
    void process_ends_with_its_channel()
    {
        QProcess lone;
        lone.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        lone.start(db::sip::process_engine::default_program(),
                   {"--folder", dir.file("lone"), "--use-files"});
        QVERIFY(lone.waitForStarted(wait_ms));
        db::sip::frame_reader reader;
        QJsonObject first;
        // Its journal lines come first, then its state.
        QVERIFY(QTest::qWaitFor([&] {
            reader.append(lone.readAllStandardOutput());
            while (reader.next(first) == db::sip::frame_reader::status::message) {
                if (first.value("e").toString() == QLatin1String("status"))
                    return true;
            }
            return false;
        }, wait_ms));
        QCOMPARE(first.value("e").toString(), QStringLiteral("status"));
        QVERIFY(first.value("running").toBool());
        QElapsedTimer waited;
        waited.start();
        lone.closeWriteChannel();
        QVERIFY(lone.waitForFinished(wait_ms));
        qInfo("the SIP process ended %lld ms after its channel closed", waited.elapsed());
        QCOMPARE(lone.exitStatus(), QProcess::NormalExit);
        QCOMPARE(lone.exitCode(), 0);
    }

    // A program killed outright (SIGKILL, no end of its own) leaves no SIP process:
    // the channel's end is the kernel's, and the process goes with it.
    void process_ends_when_its_program_is_killed()
    {
        // A stand-in program that starts the SIP process on a pipe and tells its id.
        const QString program = QStringLiteral(
            "import subprocess, sys, time\n"
            "child = subprocess.Popen(sys.argv[1:], stdin=subprocess.PIPE, stdout=subprocess.PIPE)\n"
            "print(child.pid, flush=True)\n"
            "time.sleep(600)\n");
        QProcess parent;
        parent.start(QStringLiteral("python3"), {"-c", program, db::sip::process_engine::default_program(), "--folder",
                                                 dir.file("orphan"), "--use-files"});
        QVERIFY(parent.waitForStarted(wait_ms));
        QVERIFY(QTest::qWaitFor([&] { return parent.canReadLine(); }, wait_ms));
        const qint64 pid = parent.readLine().trimmed().toLongLong();
        QVERIFY(pid > 0);
        QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
        // Its core runs before the program goes.
        QTest::qWait(1000);
        QElapsedTimer waited;
        waited.start();
        parent.kill();
        QVERIFY(parent.waitForFinished(wait_ms));
        QVERIFY(QTest::qWaitFor([pid] { return process_gone(pid); }, wait_ms));
        qInfo("the SIP process ended %lld ms after its program was killed", waited.elapsed());
    }

    // The program killed outright while its SIP process runs, and while that process
    // is stopped (as one that hangs, which reads no end of its channel): no SIP
    // process is left either way.
    void process_ends_when_the_program_dies_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("running") << false;
        QTest::newRow("stopped") << true;
    }

    void process_ends_when_the_program_dies()
    {
        QFETCH(bool, stopped);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SIP_ENGINE_HOLDER), {dir.file(stopped ? "held-stopped" : "held-running")});
        QVERIFY(program.waitForStarted(wait_ms));
        qint64 pid = 0;
        QVERIFY(QTest::qWaitFor([&] {
            while (program.canReadLine()) {
                const QByteArray line = program.readLine().trimmed();
                if (line.startsWith("sip-process "))
                    pid = line.mid(12).toLongLong();
            }
            return pid > 0;
        }, wait_ms));
        if (stopped)
            QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        QElapsedTimer waited;
        waited.start();
        program.kill();
        QVERIFY(program.waitForFinished(wait_ms));
        const bool ended = QTest::qWaitFor([pid] { return process_gone(pid); }, wait_ms);
        if (!ended)
            ::kill(pid_t(pid), SIGKILL);
        QVERIFY2(ended, qPrintable(QStringLiteral("the SIP process %1 outlived its program").arg(pid)));
        qInfo("the %s SIP process ended %lld ms after its program was killed", stopped ? "stopped" : "running",
              waited.elapsed());
    }
};

QTEST_MAIN(sip_process_test)
#include "test_sip_process.moc"
