// Fuzzes the WAV reader: the RIFF header and chunk walk, and the conversion of what
// it finds to 8000 Hz mono G.711 and back, on files of any content. A result is
// never larger than the bound, and an accepted file's audio has the length its
// header's rate gives.
#include "core/utils/g711.h"
#include "core/utils/wav.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));

    utils::wav::format format;
    const bool whole = utils::wav::read(bytes, format);
    if (whole && (format.data_offset < 0 || format.data_offset + format.data_size > bytes.size()))
        abort();

    // The same bytes as only the head of a longer file, as the play time reads them.
    utils::wav::format head;
    utils::wav::read(bytes.left(static_cast<int>(size / 2)), head);

    const bool alaw = size % 2 != 0;
    QByteArray audio;
    const utils::wav::result result = utils::wav::to_g711(bytes, alaw, audio);
    if (result != utils::wav::result::ok) {
        if (!audio.isEmpty())
            abort();
        return 0;
    }
    if (!whole || format.rate < utils::wav::min_rate || format.rate > utils::wav::max_rate)
        abort();
    const qint64 frames = (format.data_size + 1) / 2 / format.channels;
    if (audio.size() != frames * utils::g711::sample_rate / format.rate)
        abort();
    const QByteArray pcm = alaw ? utils::g711::decode_alaw(audio) : utils::g711::decode_ulaw(audio);
    if (pcm.size() != 2 * audio.size())
        abort();
    return 0;
}
