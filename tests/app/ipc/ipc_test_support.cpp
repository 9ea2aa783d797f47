#include "ipc_test_support.h"

#include "support/test_support.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QMutex>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QtTest>

#include <unistd.h>

namespace ipctest {

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (24 - 8 * i));
    return bytes;
}

QByteArray frame(const QByteArray& json)
{
    return be32(static_cast<quint32>(json.size() + 4)) + be32(static_cast<quint32>(json.size())) + json;
}

QByteArray frame(const QJsonObject& message)
{
    return frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

namespace {

quint32 read_be32(const QByteArray& bytes, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<quint8>(bytes.at(offset + i));
    return value;
}

} // namespace

fake_peer::fake_peer(QLocalSocket* socket)
    : connection(socket)
{
    connection->setParent(this);
    connect(connection, &QLocalSocket::readyRead, this, [this] { received += connection->readAll(); });
    if (connection->isOpen())
        received += connection->readAll();
}

fake_peer::fake_peer(const QString& server_name)
    : fake_peer(new QLocalSocket)
{
    connection->connectToServer(server_name);
    connection->waitForConnected(testsupport::event_deadline_ms);
}

bool fake_peer::is_connected() const
{
    return connection->state() == QLocalSocket::ConnectedState;
}

void fake_peer::send(const QByteArray& bytes)
{
    connection->write(bytes);
    connection->flush();
}

void fake_peer::send_in_chunks(const QByteArray& bytes, int chunk_size)
{
    for (int offset = 0; offset < bytes.size(); offset += chunk_size) {
        send(bytes.mid(offset, chunk_size));
        QTest::qWait(2);
    }
}

QList<QJsonObject> fake_peer::frames() const
{
    QList<QJsonObject> result;
    int offset = 0;
    while (received.size() - offset >= 8) {
        const quint32 body = read_be32(received, offset);
        const quint32 text = read_be32(received, offset + 4);
        if (received.size() - offset - 4 < static_cast<int>(body))
            break;
        QJsonObject object;
        if (body == text + 4) {
            const QJsonDocument document = QJsonDocument::fromJson(received.mid(offset + 8, static_cast<int>(text)));
            object = document.object();
        }
        result << object;
        offset += 4 + static_cast<int>(body);
    }
    return result;
}

bool fake_peer::wait_for_frames(int count) const
{
    return QTest::qWaitFor([&] { return frames().size() >= count; }, testsupport::event_deadline_ms);
}

scoped_env::scoped_env(const char* name, const std::optional<QString>& value)
    : name(name)
{
    if (qEnvironmentVariableIsSet(name))
        previous = qgetenv(name);
    if (value)
        qputenv(name, QFile::encodeName(*value));
    else
        qunsetenv(name);
}

scoped_env::~scoped_env()
{
    if (previous)
        qputenv(name.constData(), *previous);
    else
        qunsetenv(name.constData());
}

socket_sandbox::socket_sandbox()
    : tmpdir("TMPDIR", dir.path())
    , runtime_dir("XDG_RUNTIME_DIR", std::nullopt)
    , handed_dir("VELUNAR_IPC_DIR", std::nullopt)
{
}

QString socket_sandbox::own_folder() const
{
    return dir.file(QStringLiteral("vlnr-%1").arg(::geteuid()));
}

QString socket_sandbox::own_path(const QString& name) const
{
    return own_folder() + QLatin1Char('/') + name;
}

QString socket_sandbox::shared_path(const QString& name) const
{
    return dir.file(name);
}

foreign_listener::foreign_listener(const QString& path)
    : path(path)
{
    server.listen(path);
}

bool foreign_listener::only_probe_connected()
{
    const QByteArray marker = "probe";
    QLocalSocket probe;
    probe.connectToServer(path);
    if (!probe.waitForConnected(testsupport::event_deadline_ms))
        return false;
    probe.write(marker);
    probe.flush();
    if (!server.waitForNewConnection(testsupport::event_deadline_ms))
        return false;
    QLocalSocket* first = server.nextPendingConnection();
    QByteArray bytes;
    while (bytes.size() < marker.size() && (first->bytesAvailable() > 0 || first->waitForReadyRead(testsupport::event_deadline_ms)))
        bytes += first->readAll();
    return bytes == marker;
}

namespace {

QMutex capture_mutex;
QStringList captured;
QtMessageHandler previous_handler = nullptr;

void capture_handler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    const char* kind = type == QtDebugMsg      ? "debug"
                       : type == QtWarningMsg  ? "warning"
                       : type == QtCriticalMsg ? "critical"
                                               : "other";
    QMutexLocker lock(&capture_mutex);
    captured << QString(QString::fromLatin1(kind) + QStringLiteral(": ") + text);
}

} // namespace

message_capture::message_capture()
{
    QMutexLocker lock(&capture_mutex);
    captured.clear();
    previous_handler = qInstallMessageHandler(capture_handler);
}

message_capture::~message_capture()
{
    qInstallMessageHandler(previous_handler);
}

QStringList message_capture::lines() const
{
    QMutexLocker lock(&capture_mutex);
    return captured;
}

} // namespace ipctest
