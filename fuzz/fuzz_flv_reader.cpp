// Fuzzes the FLV reader: the header, the tag records, the recovery scan, the AMF0
// metadata, the access units and parameter sets, the audio tags and the end of the
// stream, fed in pieces the input chooses.
#include "player/flv_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class sink : public player::flv_reader::sink
{
public:
    player::flv_reader::audio_codec audio = player::flv_reader::audio_codec::none;

    void log(logs::message_level, bool, const QString& function, const QString& text) override
    {
        if (function.isEmpty() || text.isEmpty())
            abort();
    }
    void metadata(const player::flv_reader::metadata& m) override
    {
        if (m.width < 1 || m.width > 16384 || m.height < 1 || m.height > 16384 || m.video_codec_id < 0)
            abort();
        if (++metadata_count > 1)
            abort();
    }
    void video_unit(const QByteArray& annex_b, quint32, bool) override
    {
        if (annex_b.isEmpty() || annex_b.size() > player::flv_reader::max_unit_size)
            abort();
    }
    player::flv_reader::audio_codec audio_kind() const override { return audio; }
    void audio_data(const QByteArray& bytes, quint32) override
    {
        if (bytes.isEmpty())
            abort();
    }
    void data_fault() override {}

private:
    int metadata_count = 0;
};

} // namespace

// Byte 0 picks the piece sizes (1 to 64 bytes, or the rest at once when 0), byte 1
// the audio decoder's codec (bits 0-1) and the screen-record switch (bit 2); the
// rest is the stream. Inputs not starting with "FLV" after these are given one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int piece = data[0] % 65;
    sink s;
    s.audio = static_cast<player::flv_reader::audio_codec>(data[1] & 3);
    player::flv_reader reader(s);
    reader.set_screen_record(data[1] & 4);

    QByteArray stream(reinterpret_cast<const char*>(data + 2), int(size - 2));
    if (!(data[1] & 8) && !stream.startsWith("FLV"))
        stream.prepend(QByteArray("FLV\x01\x05\x00\x00\x00\x09", 9));
    const int step = piece == 0 ? qMax(1, stream.size()) : piece;
    for (int i = 0; i < stream.size(); i += step) {
        reader.feed(stream.mid(i, step));
        if (reader.buffered() > player::flv_reader::tag_header_size + player::flv_reader::max_tag_data_size + step)
            abort();
    }
    reader.end_of_stream();
    return 0;
}
