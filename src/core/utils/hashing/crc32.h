// The standard CRC-32 of zlib, gzip and PNG, fed in pieces.
#pragma once

#include <QtCore/QtGlobal>

class QByteArray;

namespace utils::hashing {

class crc32
{
public:
    crc32() = default;
    virtual ~crc32() = default;

    // Feeds every byte of the array; may be called repeatedly.
    void update(const QByteArray& bytes);
    // The checksum of everything fed so far; the object stays usable.
    quint32 value() const;

private:
    quint32 state = 0xFFFFFFFFu;
};

} // namespace utils::hashing
