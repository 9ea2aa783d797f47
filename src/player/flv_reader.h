// Turns the bytes of an HTTP-FLV download into decoder input: the metadata that
// sets the decoders up, Annex B access units of H.264 or H.265 and audio frames.
#pragma once

#include "core/logs/record.h"

#include <QtCore/QByteArray>
#include <QtCore/QMutex>
#include <QtCore/QString>

namespace player {

class flv_reader
{
public:
    static constexpr int file_header_size = 9;
    // A tag record: previous tag size (4), type, data size, timestamp, stream id.
    static constexpr int tag_header_size = 15;
    // The data size field is 24 bits wide.
    static constexpr int max_tag_data_size = (1 << 24) - 1;
    // The access unit of one timestamp never grows past this; a larger one is dropped.
    static constexpr int max_unit_size = 16 * 1024 * 1024;
    // Accepted picture sides in the metadata.
    static constexpr double max_picture_side = 16384;

    enum tag_type : int { audio_tag = 8, video_tag = 9, script_tag = 18 };
    enum video_codec : int { codec_h264 = 7, codec_h265 = 10 };

    enum class audio_codec { none, mp3, aac, other };
    enum class status {
        reading,
        // The stream does not begin with "FLV"; nothing more is read.
        bad_signature,
        // The FLV header announces sound and no video; nothing more is read.
        no_video,
    };

    struct metadata {
        int width = 0;
        int height = 0;
        int video_codec_id = -1;
        int audio_codec_id = -1; // -1: no "audiocodecid"
        int audio_sample_rate = 0; // 0: no "audiosamplerate"
    };

    // What the reader reports to; the player implements it. Called on the thread
    // that calls `feed`, under the reader's buffer mutex.
    class sink
    {
    public:
        virtual ~sink() = default;
        // `journal` true: straight into the process journal (category "Core", no
        // source); false: through the player's own writer.
        virtual void log(logs::message_level level, bool journal, const QString& function, const QString& text) = 0;
        // The first valid "onMetaData" only.
        virtual void metadata(const metadata& m) = 0;
        virtual void video_unit(const QByteArray& annex_b, quint32 pts_ms, bool key) = 0;
        // The codec of the audio decoder set up from the metadata.
        virtual audio_codec audio_kind() const = 0;
        // AAC: one raw frame; MP3: bytes for the audio parser.
        virtual void audio_data(const QByteArray& bytes, quint32 pts_ms) = 0;
        virtual void data_fault() = 0;
    };

    explicit flv_reader(sink& s);

    // A screen-record camera keeps the first picture parameter set of an H.264
    // sequence header; other cameras must send them in band. A later sequence
    // header, or a parameter set in the stream, replaces what is kept.
    void set_screen_record(bool on);

    // Appends one received chunk and reads every complete tag. Thread-safe against
    // itself; the buffer holds at most one incomplete tag and the newest chunk.
    status feed(const QByteArray& chunk);
    // The stream has ended: the access unit still gathered goes out.
    void end_of_stream();

    int buffered() const;
    bool started() const;
    int video_codec_id() const;
    int audio_codec_id() const;
    QByteArray sps() const;
    QByteArray pps() const;

private:
    struct tag_header {
        int type = 0;
        int data_size = 0;
        quint32 timestamp = 0;
    };

    // The unread bytes: from pos_ to the end of the buffer.
    int left() const;
    const char* at(int offset) const;
    void consume(int n);
    // Drops the bytes read; once per chunk, so a chunk of many tags costs one move.
    void compact();
    bool read_header();
    bool read_packet();
    bool fill(int at, tag_header* h);
    void recover();
    bool read_script_object(const char* data, int size);
    bool read_video(const char* data, int size, quint32 t);
    bool read_audio(const char* data, int size, quint32 t);
    bool read_parameter_sets(const char* data, int size, int* offset, QByteArray* store);
    void flush_unit();

    sink& sink_;
    mutable QMutex mutex_;
    QByteArray buffer_;
    int pos_ = 0; // read so far within buffer_
    bool empty_run_ = false; // the last tag read had no data
    bool header_read_ = false;
    bool bad_signature_ = false;
    bool no_video_ = false;
    bool started_ = false;
    bool screen_record_ = false;
    int video_codec_id_ = -1;
    int audio_codec_id_ = -1;
    QByteArray sps_;
    QByteArray pps_;
    QByteArray unit_;
    quint32 last_video_ts_ = 0;
    bool unit_key_ = false;
};

} // namespace player
