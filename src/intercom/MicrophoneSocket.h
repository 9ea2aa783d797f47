// Sends live microphone sound to one intercom session: each captured block of
// 8000 Hz mono 16-bit PCM is converted to G.711 and written at once. Lives in a
// thread of its own; start runs when the thread starts, stop when it ends.
#pragma once

#include "intercom/Intercom.h"

#include <QtCore/QObject>

#include <atomic>

class MicrophoneSocket : public QObject, public Intercom
{
    Q_OBJECT

public:
    // PCM waiting for the sender, at most (2 s at 8000 Hz mono 16-bit); blocks past
    // it are dropped.
    static constexpr int max_queued_bytes = 32000;

    // Reads the session and keeps the codec ("G.711U" or "G.711A"). No parent.
    MicrophoneSocket(const QJsonObject& session, const QString& codec);
    ~MicrophoneSocket() override;

    // Hands a block over from any thread: queued to processReadData on the sender's
    // thread, unless the queue already holds max_queued_bytes.
    void offer(const QByteArray& block);
    // A new session for the cameras; the replaced one is closed.
    void reopenSession();

    int sessionId() const { return session.id; }

public slots:
    void start();
    void stop();
    void processReadData(QByteArray audioData);

signals:
    // 2: no connection.
    void error(int code);
    void onConnected();
    void onDisconnected();

private:
    QTcpSocket* socket = nullptr;
    session_data session;
    QString codec;
    std::atomic<int> queued{0};
    std::atomic_bool overflow_told{false};
};
