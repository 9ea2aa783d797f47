// The SIP client facade of the intercoms: it keeps the account's registration
// data, the registration's state and the window incoming calls centre on.
// Registration itself (the SIP endpoint, devices, account) is not part of the
// program yet: init and stop only count their calls, and the state stays
// "disabled" until something reports another one through set_state.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <mutex>

class QWidget;

namespace db::sip {

class client : public QObject
{
    Q_OBJECT

public:
    // The registration's states.
    enum states : uint { connected = 0, disabled = 1, disconnected = 2 };

    // The process-wide facade, created on the first call, which must come from the
    // GUI thread; it becomes the API client's SIP target (api::set_sip_target).
    static client* instance();

    // Stores the registration data; nothing else happens until init. Any thread.
    void set_server(const QString& host, const QString& port, const QString& login, const QString& password);
    // Registers with the stored data. Any thread.
    void init();
    // Unregisters the account. Any thread.
    void stop();

    // The registration's state (see states; other values may come). Any thread.
    uint state() const;
    // The registration reports its state: state_changed follows when it differs
    // from the stored one. Any thread; the signal leaves from the caller's thread.
    void set_state(uint state);

    // The window the incoming-call dialog is centred on; forgotten when it is
    // destroyed. GUI thread.
    void set_main_window(QWidget* window);
    QWidget* main_window() const;

    QString host() const;
    QString port() const;
    QString login() const;
    QString password() const;
    // How often init and stop ran.
    int init_count() const;
    int stop_count() const;

signals:
    void state_changed(uint state);

private:
    client() = default;

    mutable std::mutex mutex;
    QString server_host;
    QString server_port;
    QString login_name;
    QString secret;
    int inits = 0;
    int stops = 0;
    uint current = disabled;
    QPointer<QWidget> window;
};

} // namespace db::sip
