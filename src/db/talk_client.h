// Talk-back from the microphone to a camera's speaker: the camera's server opens a
// session in G.711 µ-law at 8000 Hz and names an upload path, the client captures
// 16-bit PCM, encodes it in blocks and posts each block there.
#pragma once

#include "core/mixins/logging/writer.h"
#include "core/utils/audio_capture.h"
#include "common/camera/ident.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtMultimedia/QAudioFormat>

#include <mutex>

class QIODevice;

namespace db {
class server;
}

namespace db::talk {

// Threads: the GUI thread only (capture notifications and the blocking block posts
// included); active_camera may be read from any thread.
class client : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // PCM bytes of one block: 2048 samples, 256 ms, 2048 bytes of µ-law.
    static constexpr int block_bytes = 4096;
    // The captured PCM kept while waiting to be sent, at most (2 s); older bytes
    // are dropped first.
    static constexpr int max_buffer_bytes = 32000;

    explicit client(QObject* parent = nullptr);
    ~client() override;

    // The program's client, made on the first call (or the one installed).
    static client* instance();
    // Puts another client in place of the program's (tests); nullptr restores it.
    // The caller keeps ownership. Returns the one installed before (nullptr: none).
    static client* set_instance(client* replacement);

    // 8000 Hz, mono, signed 16-bit little-endian "audio/pcm".
    static QAudioFormat audio_format();

    // Starts talk-back to the camera (a running session is stopped first); false
    // after a failure, which has been logged.
    virtual bool start(const common::camera::ident& camera);
    // Ends the session (the server is told when a camera was set), releases the
    // capture and forgets captured bytes. Safe when nothing runs.
    virtual void stop();
    // The camera of the current session; invalid when none.
    common::camera::ident active_camera() const;

    // Little-endian 16-bit samples to µ-law; empty for empty or odd-sized input.
    static QByteArray encode_ulaw(const QByteArray& pcm);

    // What captures the sound (tests); the audio input when unset.
    void set_capture_factory(utils::capture_factory factory);

signals:
    // The capture of a running session stopped on an error; the session has been
    // ended (as by stop) before this is emitted.
    void failed(const common::camera::ident& camera);

private:
    void on_capture_failed(int code);
    void on_ready_read();
    void post_block(const QByteArray& pcm);

    QByteArray buffer;                       // 8000 Hz mono PCM not yet sent
    QByteArray pending;                      // captured bytes not yet converted
    QPointer<utils::audio_capture> input;
    QPointer<QIODevice> device;
    mutable std::mutex mutex;
    common::camera::ident camera;
    QString proxy;                           // the session's upload path
    QString server_ident;                    // the server the blocks go to
    QAudioFormat captured;                   // the format the capture delivers
    bool overflow_told = false;
    bool late_told = false;
    utils::capture_factory make_capture;
};

} // namespace db::talk
