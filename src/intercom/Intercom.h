// The base of the senders that push G.711 to door intercoms and cameras over plain
// TCP, in the device's own HTTP dialect: HikVision and HiWatch through the ISAPI
// two-way-audio resource, Beward through its audio CGI. The video server opens the
// audio sessions and names host, port and credentials; nothing the device answers
// is read.
#pragma once

#include "core/mixins/logging/writer.h"
#include "core/utils/sleeper.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>

class QTcpSocket;

class Intercom : public mixins::logging::writer
{
public:
    // Each wait for a connection or for written bytes ends after this long.
    static constexpr int wait_ms = 30000;

    // One audio session as the server hands it out.
    struct session_data {
        QString host;
        int port = 0;
        QString login;
        QString password;
        QString type;         // "HikVision", "HiWatch" or "Beward", compared exactly
        QList<int> camera_ids;
        int id = 0;

        static session_data from_json(const QJsonObject& session);
        bool is_isapi() const;
    };

    Intercom();
    virtual ~Intercom();

    // Asks that every wait, preparation step and pause ends; any thread.
    void request_stop() { stop_requested = true; }
    bool stop_is_requested() const { return stop_requested.load(); }

    // A connected socket whose request head is written, or null (a type of no known
    // dialect, a session holding a line break, a failed connect or write; the
    // failures are logged). The caller owns the socket.
    QTcpSocket* connectToHost(const QString& host, int port, const QString& login, const QString& password,
                              const QString& type, const QString& codec);
    // Writes one chunk, for Beward followed by "--audio"; true when all of it went
    // out.
    bool writeData(QTcpSocket* socket, const QByteArray& data, const QString& type);

    // The request heads, byte for byte.
    static QByteArray isapi_head(const QString& step, const QString& login, const QString& password);
    static QByteArray beward_head(const QString& login, const QString& password, const QString& codec);

    // Pauses of the senders (tests); the real ones when unset.
    void set_sleeper(utils::sleeper* s) { pauses = s; }

protected:
    // One ISAPI preparation step ("close" or "open"): connect, write the request,
    // wait for it to go out, drop the connection. A failed connection is logged
    // under `title` unless it is empty.
    void isapi_step(const session_data& session, const QString& step, const QString& title);
    // A new session for the cameras from the main server; the one it replaces is
    // closed. The first session of the reply (an empty one when none) replaces
    // everything of `session`.
    void reopen(session_data& session);
    // Waits until the socket is connected / has written everything, at most
    // wait_ms, looking at the stop request between slices.
    bool wait_connected(QTcpSocket* socket);
    bool wait_written(QTcpSocket* socket);
    // True when a text of the session would break the request head.
    bool holds_line_break(const QString& host, int port, const QString& login, const QString& password);

    utils::sleeper* sleeper() const { return utils::sleeper::or_system(pauses); }

    std::atomic_bool stop_requested{false};

private:
    utils::sleeper* pauses = nullptr;
};
