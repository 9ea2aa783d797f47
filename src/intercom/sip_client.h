// The SIP client facade of the intercoms: it keeps the account's registration data,
// registers through its SIP endpoint (made from the SIP module when first needed:
// a registration, the device lists) as the SIP section of the user settings says,
// turns registration reports into the client's state, and handles incoming calls
// with the incoming-call window.
#pragma once

#include "sip/QSipClient.h"
#include "sip/sip_devices.h"
#include "sip/sip_engine.h"
#include "settings/notify.h"
#include "settings/reader.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMessageBox>

#include <functional>
#include <mutex>

class IncomingCallWidget;
class QWidget;

namespace db::sip {

class client : public QObject, public settings::reader
{
    Q_OBJECT

public:
    // The registration's states.
    // restarting: the SIP process ended unasked and is started again.
    enum states : uint { connected = 0, disabled = 1, disconnected = 2, restarting = 3 };

    // The process-wide facade, created on the first call, which must come from the
    // GUI thread; it starts the SIP library, becomes the API client's SIP target
    // (api::set_sip_target) and takes the data the sign-in handed before (registering
    // with them when the SIP switch is on). A call after release_instance (a later
    // main window in the same process) makes a new one.
    static client* instance();
    // The main window's end: the process-wide facade stops being the SIP target and
    // is deleted, its SIP library stopped on its thread within QSipClient::stop_wait_ms
    // (a thread that does not stop is left to the process's end, logged). GUI thread.
    static void release_instance();

    // A facade of its own, following the user settings, over a SIP library started
    // with these options when first needed. GUI thread.
    explicit client(const engine_options& options, QObject* parent = nullptr);
    ~client() override;

    // Stores the registration data; nothing else happens until init. Any thread.
    void set_server(const QString& host, const QString& port, const QString& login, const QString& password);
    // Selects the SIP section's devices and registers with the stored data: an
    // account of the same data registers again, one of other data is replaced;
    // incomplete data make none. Any thread: it runs on the GUI thread, queued when
    // called from another.
    void init();
    // Unregisters the account. GUI thread.
    void stop();

    // The registration's state (see states; other values may come). Any thread.
    uint state() const;
    // "Подключено", "Выключен", "Ошибка", "Домофон перезапускается" for 0, 1, 2, 3;
    // empty for any other.
    static QString state_text(uint state);
    // The state's text; connected without a sound device, it says so.
    QString state_text() const;
    // The SIP library lists sound devices for calls (true before it is started).
    bool sound_devices() const { return sound_present; }
    // Sets the state: state_changed follows when it differs from the stored one.
    // Any thread; the signal leaves from the caller's thread.
    void set_state(uint state);

    QList<audio_device> input_devices() const;
    QList<audio_device> output_devices() const;

    // The window the incoming-call window is centred on; forgotten when it is
    // destroyed. GUI thread.
    void set_main_window(QWidget* window);
    QWidget* main_window() const;

    QString host() const;
    QString port() const;
    QString login() const;
    QString password() const;
    // How often init and stop were called.
    int init_count() const;
    int stop_count() const;

    // The endpoint, made by the first call; null when the module cannot be loaded.
    // GUI thread.
    engine* sip_engine() const { return endpoint(); }
    // The same as the module's own class when it runs in this process (options'
    // in_process, the module's tests); null otherwise.
    QSipClient* sip_client() const
    {
        return sip_options.in_process ? static_cast<QSipClient*>(endpoint()) : nullptr;
    }
    // How long the window of a call the SIP process's end cut off stays, saying so.
    static constexpr int ended_window_ms = 4000;
    // The call whose window is handled (-1: none) and that window (null: none).
    int call_id() const { return active_call; }
    IncomingCallWidget* call_window() const;

    // A caller id as the warning shows it: elided in the middle to at most
    // shown_caller_width pixels of the application font (the journal line keeps it
    // whole).
    static QString shown_caller(const QString& callerID);
    static int shown_caller_width();

    // How the taskbar alert is raised on the main window (QApplication::alert
    // without time limit unless replaced).
    using alert_fn = std::function<void(QWidget* main_window)>;
    void set_alert(alert_fn fn) { alert = std::move(fn); }

    // How the operator is told of a call declined because its caller names no camera
    // (title, text): unless replaced, a warning box that holds nothing up: the call is
    // declined before it shows, the next calls ring while it is open, and a later
    // such call puts its text in the same box.
    using notice_fn = std::function<void(const QString& title, const QString& text)>;
    void set_notice(notice_fn fn) { notice = std::move(fn); }

signals:
    // Every registration report, also when the state does not change.
    void state_changed(uint state);

public slots:
    void settings_updated(settings::notify event) override;

private slots:
    void on_sip_state(bool active, int error);
    void on_incoming_call(int callID, const QString& callerID);
    void on_end_call(int callID);
    void on_sound_devices(bool present);
    void on_call_sound(int callID, bool available);

private:
    // The endpoint, made by the first call (null when the module cannot be loaded).
    engine* endpoint() const;
    void register_account();
    void apply_devices();
    // The window's own end of its call (reject button or closing): the call is
    // ended once, the window goes.
    void end_window_call(int callID);
    void drop_window();

    mutable std::mutex mutex;
    QString server_host;
    QString server_port;
    QString login_name;
    QString secret;
    int inits = 0;
    int stops = 0;
    uint current = disabled;
    QPointer<QWidget> window;

    engine_options sip_options;
    mutable engine* sip = nullptr;
    int active_call = -1;
    bool sound_present = true;
    QPointer<IncomingCallWidget> window_of_call;
    alert_fn alert;
    notice_fn notice;
    QPointer<QMessageBox> notice_box;
};

} // namespace db::sip
