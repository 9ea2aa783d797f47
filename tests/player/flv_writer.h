// Builds FLV bytes for the reader tests and the H.265 test stream: the file header,
// "onMetaData" objects, video tags of length-prefixed NAL units, audio tags, and
// malformed pieces on request.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace testflv {

QByteArray file_header();
// One tag record, led by the previous tag size field (written as 0).
QByteArray tag(int type, const QByteArray& data, quint32 timestamp);

// AMF0 "onMetaData" with an ECMA array of the fields in order (numbers as doubles,
// booleans, strings); `count` overrides the array's count when not negative.
QByteArray metadata(const QList<QPair<QString, QVariant>>& fields, int count = -1);
// The usual fields: width, height, videocodecid and, when audio_codec >= 0,
// audiocodecid and audiosamplerate.
QByteArray metadata(int width, int height, int video_codec, int audio_codec = -1, int sample_rate = 0);

// Video tag data with NAL units (packet type 1).
QByteArray video_units(int frame_type, int codec, const QList<QByteArray>& units);
// An H.264 sequence header (packet type 0) with the given SPS and PPS lists.
QByteArray avc_sequence_header(const QList<QByteArray>& sps, const QList<QByteArray>& pps);
// Audio tag data: header byte 0xAF (AAC) and the packet type, then the bytes.
QByteArray aac(int packet_type, const QByteArray& bytes);

// Splits an Annex B stream into its NAL units (start codes removed).
QList<QByteArray> split_annex_b(const QByteArray& stream);

} // namespace testflv
