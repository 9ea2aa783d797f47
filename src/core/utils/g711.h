// G.711 µ-law and A-law coding of 16-bit PCM, and the conversion of 16-bit PCM of
// any rate and channel count to the 8000 Hz mono that the G.711 senders speak.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace utils::g711 {

// The classic bias-and-clip µ-law: magnitudes are clipped at 32635 (so -32768
// encodes like -32635) and biased by 132 before the segment lookup.
constexpr int ulaw_bias = 132;
constexpr int ulaw_clip = 32635;

// The wire rate of G.711.
constexpr int sample_rate = 8000;
// The input rates to_8k_mono takes: those a real recording has.
constexpr int min_input_rate = 4000;
constexpr int max_input_rate = 192000;
// No conversion gives a result larger than this; it gives nothing instead.
constexpr qint64 max_result_bytes = 256 * 1024 * 1024;

quint8 encode_ulaw(qint16 sample);
quint8 encode_alaw(qint16 sample);
qint16 decode_ulaw(quint8 byte);
qint16 decode_alaw(quint8 byte);

// Little-endian signed 16-bit samples to one byte each; a trailing odd byte is
// ignored (5 bytes give 2).
QByteArray encode_ulaw(const QByteArray& pcm);
QByteArray encode_alaw(const QByteArray& pcm);
// One byte to one little-endian 16-bit sample; empty when the result would pass
// max_result_bytes.
QByteArray decode_ulaw(const QByteArray& bytes);
QByteArray decode_alaw(const QByteArray& bytes);

// Little-endian signed 16-bit PCM of `rate` Hz and `channels` interleaved channels
// to 8000 Hz mono: the channels are averaged, then resampled linearly. Only whole
// frames count (a partial trailing frame is ignored). A rate outside
// min_input_rate..max_input_rate, a channel count below 1 or a result larger than
// max_result_bytes gives an empty result. Input already at 8000 Hz mono comes back
// unchanged (whole samples).
QByteArray to_8k_mono(const QByteArray& pcm, int rate, int channels);

} // namespace utils::g711
