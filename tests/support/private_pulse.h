// A PulseAudio server of the test's own, with one null sink, so that sound capture
// can be tested without a sound card and without touching the machine's sound: its
// sink's monitor is an input that hears what is played into the sink. Started as a
// child with HOME in the test's folder; PULSE_SERVER points this process at it.
#pragma once

#include "support/test_support.h"
#include "support/tied_process.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>
#include <QtCore/QThread>
#include <QtMultimedia/QAudioDeviceInfo>

#include <signal.h>
#include <sys/types.h>

namespace testsupport {

class private_pulse
{
public:
    // Whether the pulseaudio and paplay commands are installed.
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
               && !QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty();
    }

    // Whether Qt lists the input of that name (its PulseAudio plugin reaches the server).
    static bool input_listed(const QString& name)
    {
        for (const QAudioDeviceInfo& info : QAudioDeviceInfo::availableDevices(QAudio::AudioInput)) {
            if (info.deviceName() == name)
                return true;
        }
        return false;
    }

    // Starts the server over the folder with a null sink of 8000 Hz mono named
    // `sink`, and sets PULSE_SERVER; call it before the first audio call of the
    // process. Waits, at most timeout_ms, for its socket.
    bool start(const QString& folder, const QString& sink, int timeout_ms = 10000)
    {
        socket = folder + QStringLiteral("/native");
        sink_name = sink;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), folder);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        daemon.setProcessEnvironment(env);
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start_tied(QStringLiteral("pulseaudio"),
                          {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                           // Above the tests that load the machine, as a desktop's server runs:
                           // a starved server holds the calls' sound thread in its requests.
                           QStringLiteral("--high-priority=yes"),
                           QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                           QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                           QStringLiteral("-L"),
                           QStringLiteral("module-null-sink sink_name=%1 rate=8000 channels=1").arg(sink)});
        if (!daemon.waitForStarted(testsupport::process_deadline_ms))
            return false;
        for (int waited = 0; waited < timeout_ms; waited += 50) {
            if (QFileInfo::exists(socket)) {
                qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
                return true;
            }
            if (daemon.waitForFinished(50))
                return false;
        }
        return false;
    }

    // Plays a WAV file into the sink; true when paplay ended well.
    bool play(const QString& wav, int timeout_ms = 20000)
    {
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        player.setProcessEnvironment(env);
        player.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink_name, wav});
        return player.waitForFinished(timeout_ms) && player.exitStatus() == QProcess::NormalExit
               && player.exitCode() == 0;
    }

    // Runs pactl on the server; true when it ended well.
    bool pactl(const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("pactl"), arguments);
        return tool.waitForFinished(testsupport::process_deadline_ms) && tool.exitStatus() == QProcess::NormalExit
               && tool.exitCode() == 0;
    }

    // What pactl printed (empty when it failed).
    QString pactl_output(const QStringList& arguments)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("pactl"), arguments);
        if (!tool.waitForFinished(testsupport::process_deadline_ms) || tool.exitStatus() != QProcess::NormalExit
            || tool.exitCode() != 0)
            return QString();
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }

    // Takes the null sink away (its monitor input with it) or brings it back.
    bool unload_sink() { return pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}); }
    bool load_sink()
    {
        return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                      QStringLiteral("sink_name=%1").arg(sink_name), QStringLiteral("rate=8000"),
                      QStringLiteral("channels=1")});
    }

    // The server's process id; 0 when it does not run.
    qint64 pid() const { return daemon.state() != QProcess::NotRunning ? daemon.processId() : 0; }

    // Halts the server (SIGSTOP) or lets it go on (SIGCONT): a server that hangs
    // keeps its connections open and sends nothing.
    bool pause(bool paused)
    {
        return daemon.state() != QProcess::NotRunning
               && ::kill(pid_t(daemon.processId()), paused ? SIGSTOP : SIGCONT) == 0;
    }

    // Ends the server at once (SIGKILL), as a crash or a killed daemon would.
    void kill()
    {
        if (daemon.state() == QProcess::NotRunning)
            return;
        daemon.kill();
        daemon.waitForFinished(5000);
    }

    ~private_pulse()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) {
                daemon.kill();
                daemon.waitForFinished(5000);
            }
        }
    }

    // The server's process id (0 when it does not run).
    qint64 process_id() const { return daemon.processId(); }

    QString socket;
    QString sink_name;

private:
    // Ends with the test; SIGKILL, since a server halted by pause() would not act on
    // any other signal.
    tied_process daemon{SIGKILL};
};

} // namespace testsupport
