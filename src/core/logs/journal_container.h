// The container of exported journals (".vlj") and packed log files (".gz").
//
// It borrows the gzip header but is no gzip member:
//   0      1F 8B 08 00
//   4      time of packing, seconds since 1970 UTC, 32 bits little-endian
//   8      zlib stream of the data at level 9 (n bytes; none for empty data)
//   8 + n  CRC-32 of those n bytes, little-endian
//   12 + n length of the data, little-endian
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QDateTime;

namespace utils {

// Largest data a container holds; larger claims are refused unread.
constexpr qint64 max_container_data = 256 * 1024 * 1024;

// The container of the data packed now, or at the given time. Data larger than
// max_container_data gives an empty array (no container is shorter than 16 bytes).
QByteArray gzip(const QByteArray& data);
QByteArray gzip(const QByteArray& data, const QDateTime& packed_at);

// The data of a container, or an empty array when it is not one of ours, is
// cut short, fails its CRC-32, inflates to another length than its trailer
// says or claims more than max_container_data. The reason goes to `error`
// and, as a warning, to the journal.
QByteArray gunzip(const QByteArray& container, QString* error = nullptr);
// Whether the bytes are a gzip file of another program (as the gzip tool writes,
// of one member or several) rather than a journal container: the same first
// bytes, but no zlib stream after the container's 8-byte head.
bool is_foreign_gzip(const QByteArray& bytes);

// Packs the file `source` into `target` (replaced atomically, owner-only). True only once
// the packed file is completely written and committed; the source is never
// touched, so the caller may delete it after success.
bool pack_file(const QString& source, const QString& target, QString* error = nullptr);

} // namespace utils
