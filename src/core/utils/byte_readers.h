// Numbers read out of the first bytes of byte arrays (stream headers, tags).
#pragma once

#include <QtCore/QtGlobal>

class QByteArray;

namespace utils {

// The first 2, 3 or 4 bytes as a big-endian unsigned number (byte 0 most
// significant); with swap the bytes are taken little-endian. An array that is
// too short gives 0 and a Qt warning.
quint16 to_uint16(const QByteArray& bytes, bool swap);
quint32 to_uint24(const QByteArray& bytes, bool swap);
quint32 to_uint32(const QByteArray& bytes, bool swap);
// The first 8 bytes as a big-endian IEEE 754 double; 0 when fewer are present.
double to_double_be(const QByteArray& bytes);
// Reverses the order of the bytes in place.
void reverse_bytes(QByteArray& bytes);

} // namespace utils
