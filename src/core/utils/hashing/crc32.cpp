#include "core/utils/hashing/crc32.h"

#include <QtCore/QByteArray>

#include <array>

namespace utils::hashing {

namespace {

// Reflected polynomial 0xEDB88320, one entry per byte value.
constexpr std::array<quint32, 256> make_table()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[n] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> table = make_table();

} // namespace

void crc32::update(const QByteArray& bytes)
{
    quint32 c = state;
    for (const char byte : bytes)
        c = table[(c ^ static_cast<quint8>(byte)) & 0xFFu] ^ (c >> 8);
    state = c;
}

quint32 crc32::value() const
{
    return ~state;
}

} // namespace utils::hashing
