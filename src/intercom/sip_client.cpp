#include "intercom/sip_client.h"

#include "api/client.h"
#include "api/sip_target.h"
#include "common/camera/ident.h"
#include "core/logs/journal.h"
#include "db/server.h"
#include "db/servers.h"
#include "intercom/IncomingCallWidget.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <utility>

namespace db::sip {

namespace {

// The smallest size of the incoming-call window.
constexpr int call_window_width = 700;
constexpr int call_window_height = 520;

} // namespace

int client::shown_caller_width()
{
    return 320;
}

QString client::shown_caller(const QString& callerID)
{
    // Laying out the whole of an id that anyone on the network can make 10 000
    // characters long costs the GUI thread milliseconds, tens of them on a busy
    // machine. Only its two ends can show: the middle goes first, marked as elided.
    constexpr int kept_end = 256;
    QString shown = callerID;
    if (shown.size() > 2 * kept_end + 1) {
        int head = kept_end;
        if (shown.at(head - 1).isHighSurrogate())
            --head;
        int tail = kept_end;
        if (shown.at(shown.size() - tail).isLowSurrogate())
            --tail;
        shown = shown.left(head) + QChar(0x2026) + shown.right(tail);
    }
    return QFontMetrics(QApplication::font()).elidedText(shown, Qt::ElideMiddle, shown_caller_width());
}

namespace {

// The process-wide facade (GUI thread only).
client* process_facade = nullptr;

} // namespace

client* client::instance()
{
    if (process_facade)
        return process_facade;
    auto* made = new client(engine_options());
    process_facade = made;
    api::sip_target target;
    target.set_server = [made](const QString& host, const QString& port, const QString& login,
                               const QString& password) { made->set_server(host, port, login, password); };
    target.init = [made] { made->init(); };
    api::set_sip_target(target);
    // The sign-in may have handed the data before this facade existed.
    const api::sip_data held = api::held_sip_data();
    if (held.given) {
        made->set_server(held.host, held.port, held.login, held.password);
        if (settings::manager::instance()->user_settings().sip.enable)
            made->init();
    }
    return made;
}

void client::release_instance()
{
    if (!process_facade)
        return;
    api::set_sip_target(api::sip_target());
    delete std::exchange(process_facade, nullptr);
}

client::client(const engine_options& options, QObject* parent)
    : QObject(parent)
    , sip_options(options)
    , alert([](QWidget* main) { QApplication::alert(main, 0); })
    , notice([this](const QString& title, const QString& text) {
        // Without a parent and not modal: it blocks no window, the call window of
        // the next door included.
        if (!notice_box) {
            notice_box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok);
            notice_box->setAttribute(Qt::WA_DeleteOnClose);
            notice_box->setWindowModality(Qt::NonModal);
            notice_box->setTextFormat(Qt::PlainText);
        }
        notice_box->setText(text);
        notice_box->show();
    })
{
    settings::manager::instance()->subscribe(this);
}

engine* client::endpoint() const
{
    if (sip)
        return sip;
    auto* self = const_cast<client*>(this);
    sip = make_engine(sip_options, self);
    if (!sip)
        return nullptr;
    // The endpoint is of the module, which the program does not link: its signals
    // are connected by name.
    connect(sip->object(), SIGNAL(stateChanged(bool, int)), self, SLOT(on_sip_state(bool, int)));
    connect(sip->object(), SIGNAL(incomingCall(int, QString)), self, SLOT(on_incoming_call(int, QString)));
    connect(sip->object(), SIGNAL(endCall(int)), self, SLOT(on_end_call(int)));
    connect(sip->object(), SIGNAL(soundChanged(bool)), self, SLOT(on_sound_devices(bool)));
    connect(sip->object(), SIGNAL(callSound(int, bool)), self, SLOT(on_call_sound(int, bool)));
    self->sound_present = !sip->running() || sip->sound_devices();
    return sip;
}

client::~client()
{
    drop_window();
}

void client::set_server(const QString& host, const QString& port, const QString& login, const QString& password)
{
    std::lock_guard<std::mutex> lock(mutex);
    server_host = host;
    server_port = port;
    login_name = login;
    secret = password;
}

void client::init()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++inits;
    }
    if (QThread::currentThread() != thread()) {
        // A sign-in on another thread: by the time this runs, the switch may have
        // been turned off, and then nothing registers.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (settings::manager::instance()->user_settings().sip.enable)
                    register_account();
            },
            Qt::QueuedConnection);
        return;
    }
    register_account();
}

void client::register_account()
{
    apply_devices();
    QString host, port, user, password;
    {
        std::lock_guard<std::mutex> lock(mutex);
        host = server_host;
        port = server_port;
        user = login_name;
        password = secret;
    }
    // A sign-in again (or another account) registers anew: an account of other data
    // goes first, one of the same data sends its registration again.
    engine* sip = endpoint();
    if (!sip) {
        on_sip_state(false, QSipClient::not_running_code);
        return;
    }
    if (sip->has_account() && !sip->has_account_for(host, port, user, password))
        sip->removeAccount();
    if (sip->has_account()) {
        sip->refreshAccount();
        return;
    }
    sip->initAccount(host, port, user, password);
}

void client::apply_devices()
{
    const settings::sip_& section = settings::manager::instance()->user_settings().sip;
    if (engine* sip = endpoint())
        sip->setAudioDevices(section.in_device.id, section.out_device.id);
}

void client::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++stops;
    }
    if (sip)
        sip->removeAccount();
}

uint client::state() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return current;
}

QString client::state_text(uint state)
{
    switch (state) {
    case connected:
        return QStringLiteral("Подключено");
    case disabled:
        return QStringLiteral("Выключен");
    case disconnected:
        return QStringLiteral("Ошибка");
    case restarting:
        return QStringLiteral("Домофон перезапускается");
    default:
        return QString();
    }
}

QString client::state_text() const
{
    const uint now = state();
    if (now == connected && !sound_present)
        return state_text(now) + QStringLiteral(", нет звукового устройства");
    return state_text(now);
}

void client::set_state(uint state)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (current == state)
            return;
        current = state;
    }
    emit state_changed(state);
}

void client::on_sip_state(bool active, int error)
{
    uint next = active ? connected : disconnected;
    if (error == 0)
        next = disabled;
    else if (error == restarting_code)
        next = restarting;
    if (next == restarting && active_call >= 0) {
        // The call went with the SIP process: its window says so for a while, then
        // goes; the next door's call is not held off by it.
        logs::old_log(QStringLiteral("sip call id: %1 ended: the intercom is restarting").arg(active_call));
        active_call = -1;
        if (IncomingCallWidget* ended = window_of_call.data()) {
            window_of_call = nullptr;
            disconnect(ended, nullptr, this, nullptr);
            ended->show_ended(state_text(restarting));
            connect(ended, &IncomingCallWidget::reject_call, ended, &QWidget::close);
            connect(ended, &IncomingCallWidget::closed, ended, &QObject::deleteLater);
            QTimer::singleShot(ended_window_ms, ended, &QWidget::close);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        current = next;
    }
    emit state_changed(next);
    logs::old_log(QStringLiteral("sip state: %1. error code: %2").arg(state_text(next)).arg(error));
}

void client::settings_updated(settings::notify event)
{
    const settings::sip_& section = settings::manager::instance()->user_settings().sip;
    switch (event) {
    case settings::notify::sip_enable:
        if (section.enable && !(sip && sip->is_registered()))
            register_account();
        else if (!section.enable && sip)
            sip->removeAccount();
        break;
    case settings::notify::sip_devices:
        // An endpoint not made yet takes the devices when it registers.
        if (sip)
            apply_devices();
        break;
    default:
        break;
    }
}

QList<audio_device> client::input_devices() const
{
    const engine* sip = endpoint();
    return sip ? sip->inputDevices() : QList<audio_device>();
}

QList<audio_device> client::output_devices() const
{
    const engine* sip = endpoint();
    return sip ? sip->outputDevices() : QList<audio_device>();
}

void client::set_main_window(QWidget* main)
{
    window = main;
}

QWidget* client::main_window() const
{
    return window.data();
}

QString client::host() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return server_host;
}

QString client::port() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return server_port;
}

QString client::login() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return login_name;
}

QString client::password() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return secret;
}

int client::init_count() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return inits;
}

int client::stop_count() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stops;
}

IncomingCallWidget* client::call_window() const
{
    return window_of_call.data();
}

void client::on_incoming_call(int callID, const QString& callerID)
{
    logs::old_log(QStringLiteral("sip incoming call id: %1 form caller: %2").arg(callID).arg(callerID));
    db::server* main_server = db::servers::instance()->find(QString());
    const int camera = main_server ? main_server->camera_by_sip_login(callerID) : 0;
    if (active_call >= 0) {
        // One call is handled at a time. Another door hears at once that the line is
        // busy instead of ringing unseen until its caller gives up.
        logs::old_log(QStringLiteral("sip call id: %1 from caller: %2 (camera %3) answered 486 Busy Here: call %4 is handled")
                          .arg(callID)
                          .arg(callerID)
                          .arg(camera)
                          .arg(active_call));
        if (sip)
            sip->busy(callID);
        return;
    }
    active_call = callID;

    int device = 0;
    if (camera != 0) {
        const QJsonArray devices = main_server->camera_devices(camera);
        if (!devices.isEmpty())
            device = devices.first().toObject().value(QStringLiteral("ID")).toVariant().toInt();
    }
    if (camera == 0) {
        // Nobody can answer it: declined at once, so that it holds off no door, and
        // told without holding anything up.
        active_call = -1;
        sip->reject(callID);
        logs::old_log(QStringLiteral("sip call id: %1 from caller: %2 declined with 603: no camera has that caller")
                          .arg(callID)
                          .arg(callerID));
        if (notice)
            notice(QStringLiteral("Ошибка"),
                   QStringLiteral("Входящий звонок от %1. Не удалось найти камеру абонента.").arg(shown_caller(callerID)));
        return;
    }

    const common::camera::ident ident(QString(), static_cast<uint>(camera));
    auto* call_window = new IncomingCallWidget(nullptr);
    window_of_call = call_window;
    connect(call_window, &IncomingCallWidget::accept_call, this, [this, callID] { sip->answer(callID); });
    connect(call_window, &IncomingCallWidget::reject_call, this, [this, callID] { end_window_call(callID); });
    connect(call_window, &IncomingCallWidget::closed, this, [this, callID] { end_window_call(callID); });
    connect(call_window, &IncomingCallWidget::open_door, this, [device, camera] {
        db::server* server = db::servers::instance()->find(QString());
        if (server && server->api())
            server->api()->callControlledDevice(device, camera);
    });
    call_window->set_caller(ident);
    if (!sound_present) {
        call_window->set_sound_missing(true);
        logs::old_log(QStringLiteral("sip call id: %1 has no sound: no sound device").arg(callID));
    }
    call_window->setMinimumSize(call_window_width, call_window_height);
    if (QWidget* main = main_window()) {
        if (alert)
            alert(main);
        call_window->move(main->width() / 2 + main->x() - call_window->width() / 2,
                          main->height() / 2 + main->y() - call_window->height() / 2);
    }
    call_window->show();
    call_window->raise();
    call_window->setFocus(Qt::ActiveWindowFocusReason);
}

void client::end_window_call(int callID)
{
    if (active_call != callID)
        return;
    active_call = -1;
    sip->reject(callID);
    drop_window();
}

void client::on_end_call(int callID)
{
    // Only the call this facade handles: an ignored second call that ends leaves the
    // first one and its window alone.
    if (active_call != callID)
        return;
    active_call = -1;
    drop_window();
}

void client::on_sound_devices(bool present)
{
    sound_present = present;
}

void client::on_call_sound(int callID, bool available)
{
    if (callID != active_call)
        return;
    if (IncomingCallWidget* window = window_of_call.data())
        window->set_sound_missing(!available || !sound_present);
}

void client::drop_window()
{
    IncomingCallWidget* gone = window_of_call.data();
    window_of_call = nullptr;
    if (!gone)
        return;
    disconnect(gone, nullptr, this, nullptr);
    gone->close();
    gone->deleteLater();
}

} // namespace db::sip
