// Reading 16-bit PCM WAV files: the RIFF chunk walk up to "data" and the
// conversion of the samples to the 8000 Hz mono G.711 that the intercoms take.
// Every size is checked against the file and bounded; a file no real recording
// could be (a rate of 1 Hz, a "data" chunk past the end) is refused, never
// guessed at.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace utils::wav {

// The size of the plain PCM header (RIFF, "fmt " of 16 bytes, "data").
constexpr int header_bytes = 44;
// Files and converted results larger than this are refused.
constexpr qint64 max_bytes = 256 * 1024 * 1024;
// The sample rates a real recording has.
constexpr qint64 min_rate = 4000;
constexpr qint64 max_rate = 192000;

struct format {
    int tag = 0; // 1 PCM; the sub-format's tag for WAVE_FORMAT_EXTENSIBLE
    int channels = 0;
    qint64 rate = 0;
    qint64 byte_rate = 0;
    int bits = 0;
    qint64 data_offset = -1; // where the samples start; -1 when "data" was not reached
    qint64 data_size = 0;    // as the header says
};

// Walks the RIFF chunks up to "data"; false when the RIFF/WAVE header, "fmt " or
// "data" is missing or cut short. A "data" chunk that claims more than `bytes` holds
// gives false with data_offset and data_size set (the bytes may be only the head of
// a file).
bool read(const QByteArray& bytes, format& out);

enum class result {
    ok,
    unconvertible, // another encoding or sample size than 16-bit PCM
    broken,        // header, chunks, channels or rate unusable, or too large a result
};

// A whole WAV file to 8000 Hz mono G.711 (A-law when `alaw`, else µ-law): the
// channels averaged, the rate converted; an odd last data byte is one more sample
// of 0. `out` is empty unless the result is ok.
result to_g711(const QByteArray& bytes, bool alaw, QByteArray& out);

} // namespace utils::wav
