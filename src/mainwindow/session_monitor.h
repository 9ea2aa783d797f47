// Follows the lock and unlock of the desktop session through logind: the signals
// "Lock" and "Unlock" of the session object ("org.freedesktop.login1.Session").
#pragma once

#include "core/mixins/logging/writer.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

class session_monitor : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    static constexpr const char* logind_service = "org.freedesktop.login1";
    static constexpr const char* session_interface = "org.freedesktop.login1.Session";
    // Longest wait for logind's answer about this process's session.
    static constexpr int lookup_timeout_ms = 2000;

    // Listens on the bus for the session at the path; an empty path is asked from
    // logind ("GetSessionByPID" of this process). Without a connected bus or an
    // answer it writes one warning and stays idle.
    session_monitor(const QDBusConnection& bus, const QString& session_path, QObject* parent = nullptr);

    bool is_listening() const { return listening; }
    QString session_path() const { return path; }

signals:
    void locked();
    void unlocked();

private slots:
    void on_lock();
    void on_unlock();

private:
    QDBusConnection bus;
    QString path;
    bool listening = false;
};
