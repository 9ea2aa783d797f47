#include "sip/sip_host.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <cerrno>
#include <csignal>
#include <mutex>

#include <unistd.h>

namespace db::sip {

namespace {

// The channel's output, shared by the threads that log.
std::mutex output_mutex;
int output_fd = -1;

// How long the process may take to stop once its input ended: past it, the alarm
// ends it (a library that hangs in its end).
constexpr unsigned end_bound_s = 8;

void write_all(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0 && fd >= 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= written;
    }
}

void send_line(const char* kind, const QString& text)
{
    const QByteArray frame = frame_reader::write(QJsonObject{{"e", kind}, {"text", text}});
    std::lock_guard<std::mutex> lock(output_mutex);
    write_all(output_fd, frame);
}

QJsonArray device_array(const QList<audio_device>& devices)
{
    QJsonArray out;
    for (const audio_device& device : devices)
        out.append(QJsonObject{{"id", device.id}, {"name", device.name}});
    return out;
}

} // namespace

host::host(int input_fd, int output_fd_, QObject* parent)
    : QObject(parent)
    , input(input_fd)
    , output(output_fd_)
{
    output_fd = output;
}

host::~host()
{
    delete sip;
}

void host::log(const QString& text)
{
    send_line("log", text);
}

void host::error(const QString& text)
{
    send_line("error", text);
}

void host::start(const engine_options& options, make_engine_function make)
{
    sip = make(options, nullptr, &host::log, &host::error);
    QObject* endpoint = sip->object();
    connect(endpoint, SIGNAL(incomingCall(int, QString)), this, SLOT(on_incoming_call(int, QString)));
    connect(endpoint, SIGNAL(endCall(int)), this, SLOT(on_end_call(int)));
    connect(endpoint, SIGNAL(stateChanged(bool, int)), this, SLOT(on_state(bool, int)));
    connect(endpoint, SIGNAL(soundChanged(bool)), this, SLOT(on_sound(bool)));
    connect(endpoint, SIGNAL(callSound(int, bool)), this, SLOT(on_call_sound(int, bool)));
    connect(endpoint, SIGNAL(alive(int)), this, SLOT(on_alive(int)));
    write_status(true);

    notifier = new QSocketNotifier(input, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { read_input(); });
    status_timer = new QTimer(this);
    connect(status_timer, &QTimer::timeout, this, [this] { write_status(false); });
    status_timer->start(status_interval_ms);
}

void host::read_input()
{
    char chunk[16384];
    const ssize_t got = ::read(input, chunk, sizeof(chunk));
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        finish();
        return;
    }
    reader.append(QByteArray(chunk, int(got)));
    for (;;) {
        QJsonObject message;
        const frame_reader::status status = reader.next(message);
        if (status == frame_reader::status::incomplete)
            return;
        if (status == frame_reader::status::bad) {
            error(QStringLiteral("the SIP process read what is no message from the program: it ends"));
            finish();
            return;
        }
        handle(message);
    }
}

void host::handle(const QJsonObject& message)
{
    const QString call = message.value(QStringLiteral("c")).toString();
    const int id = message.value(QStringLiteral("id")).toInt(-1);
    if (call == QLatin1String("ping")) {
        // Answered once the SIP thread ran it: through this loop and that one.
        sip->ping(message.value(QStringLiteral("n")).toInt());
        return;
    }
    if (call == QLatin1String("init")) {
        sip->initAccount(message.value(QStringLiteral("host")).toString(), message.value(QStringLiteral("port")).toString(),
                         message.value(QStringLiteral("user")).toString(),
                         message.value(QStringLiteral("password")).toString());
    } else if (call == QLatin1String("refresh")) {
        sip->refreshAccount();
    } else if (call == QLatin1String("answer")) {
        sip->answer(id);
    } else if (call == QLatin1String("reject")) {
        sip->reject(id);
    } else if (call == QLatin1String("busy")) {
        sip->busy(id);
    } else if (call == QLatin1String("remove")) {
        // The program reported this end itself.
        removing = true;
        sip->removeAccount();
        removing = false;
    } else if (call == QLatin1String("devices")) {
        sip->setAudioDevices(message.value(QStringLiteral("capture")).toInt(),
                             message.value(QStringLiteral("playback")).toInt());
    }
    write_status(false);
}

void host::write(const QJsonObject& message)
{
    const QByteArray frame = frame_reader::write(message);
    std::lock_guard<std::mutex> lock(output_mutex);
    write_all(output, frame);
}

void host::write_status(bool always)
{
    const QJsonObject status{{"e", "status"},
                             {"running", sip->running()},
                             {"registered", sip->is_registered()},
                             {"sound", sip->sound_devices()},
                             {"inputs", device_array(sip->inputDevices())},
                             {"outputs", device_array(sip->outputDevices())}};
    if (!always && status == last_status)
        return;
    last_status = status;
    write(status);
}

void host::finish()
{
    if (notifier)
        notifier->setEnabled(false);
    if (status_timer)
        status_timer->stop();
    ::alarm(end_bound_s);
    // The endpoint unregisters its account and stops its core as it goes.
    delete std::exchange(sip, nullptr);
    QCoreApplication::exit(0);
}

void host::on_incoming_call(int callID, const QString& callerID)
{
    write(QJsonObject{{"e", "incoming"}, {"id", callID}, {"caller", callerID}});
}

void host::on_end_call(int callID)
{
    write(QJsonObject{{"e", "end"}, {"id", callID}});
    write_status(false);
}

void host::on_state(bool active, int error)
{
    if (removing)
        return;
    write(QJsonObject{{"e", "state"}, {"active", active}, {"error", error}});
    write_status(false);
}

void host::on_sound(bool present)
{
    write(QJsonObject{{"e", "sound"}, {"present", present}});
}

void host::on_call_sound(int callID, bool available)
{
    write(QJsonObject{{"e", "call_sound"}, {"id", callID}, {"available", available}});
}

void host::on_alive(int token)
{
    write(QJsonObject{{"e", "alive"}, {"n", token}});
}

} // namespace db::sip
