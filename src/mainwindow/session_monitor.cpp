#include "mainwindow/session_monitor.h"

#include "core/logs/record.h"

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>

session_monitor::session_monitor(const QDBusConnection& connection, const QString& session_path, QObject* parent)
    : QObject(parent)
    , mixins::logging::writer(logs::category::core, QStringLiteral("session_monitor"))
    , bus(connection)
    , path(session_path)
{
    const QString function = QStringLiteral("session_monitor");
    if (!bus.isConnected()) {
        warning(function, QStringLiteral("No system bus, the session lock is not followed"));
        return;
    }
    if (path.isEmpty()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(logind_service), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
        call << quint32(QCoreApplication::applicationPid());
        const QDBusMessage reply = bus.call(call, QDBus::Block, lookup_timeout_ms);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        if (path.isEmpty()) {
            warning(function, QStringLiteral("No logind session, the session lock is not followed: %1")
                                  .arg(reply.errorMessage().isEmpty() ? QStringLiteral("no answer")
                                                                      : reply.errorMessage()));
            return;
        }
    }
    const bool lock = bus.connect(QString::fromLatin1(logind_service), path, QString::fromLatin1(session_interface),
                                  QStringLiteral("Lock"), this, SLOT(on_lock()));
    const bool unlock = bus.connect(QString::fromLatin1(logind_service), path, QString::fromLatin1(session_interface),
                                    QStringLiteral("Unlock"), this, SLOT(on_unlock()));
    listening = lock && unlock;
    if (!listening)
        warning(function, QStringLiteral("Cannot follow the session lock of %1").arg(path));
}

void session_monitor::on_lock()
{
    emit locked();
}

void session_monitor::on_unlock()
{
    emit unlocked();
}
