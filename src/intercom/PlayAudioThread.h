// Plays one prepared block of G.711 audio to one intercom session, chunk by chunk
// with the device's fixed pause, on a thread of its own.
#pragma once

#include "intercom/Intercom.h"

#include <QtCore/QThread>

class PlayAudioThread : public QThread, public Intercom
{
    Q_OBJECT

public:
    // Chunk sizes (bytes) and pauses after each chunk (µs) of the dialects.
    static constexpr int isapi_chunk = 120;
    static constexpr int isapi_pause_us = 10000;
    static constexpr int beward_chunk = 320;
    static constexpr int beward_pause_us = 20000;

    // Reads the session and logs its parameters (the password hidden). No parent.
    PlayAudioThread(const QJsonObject& session, const QByteArray& audio, const QString& codec, int repeats);
    ~PlayAudioThread() override;

    // Asks the thread to end: every wait, step and pause ends within about
    // utils::sleeper::stop_check_ms; no error signal follows. Any thread.
    void stop();
    // A new session for the thread's cameras; the replaced one is closed. Runs on
    // the sender's thread (the blocking API request runs its own event loop).
    void reopenSession();

    int sessionId() const { return session.id; }

signals:
    // Before every chunk attempt.
    void playing();
    // Once, when the work ends on its own: 0 all passes played, 1 no connection,
    // 3 a write failed.
    void error(int code);

protected:
    void run() override;

private:
    QByteArray audio;
    int chunk_size = 0;
    int chunk_pause_us = 0;
    session_data session;
    QString codec;
    int repeats = 1;
};
