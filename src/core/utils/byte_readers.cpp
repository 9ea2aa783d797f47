#include "core/utils/byte_readers.h"

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QDebug>

#include <algorithm>

namespace utils {

namespace {

// The first `width` bytes, most significant first (or last with swap).
quint32 read_unsigned(const QByteArray& bytes, int width, bool swap, const char* function)
{
    if (bytes.size() < width) {
        qWarning().noquote() << function << QStringLiteral("Data length < %1").arg(width);
        return 0;
    }
    quint32 value = 0;
    for (int i = 0; i < width; ++i) {
        const int index = swap ? width - 1 - i : i;
        value = (value << 8) | static_cast<quint8>(bytes.at(index));
    }
    return value;
}

} // namespace

quint16 to_uint16(const QByteArray& bytes, bool swap)
{
    return static_cast<quint16>(read_unsigned(bytes, 2, swap, "to_uint16"));
}

quint32 to_uint24(const QByteArray& bytes, bool swap)
{
    return read_unsigned(bytes, 3, swap, "to_uint24");
}

quint32 to_uint32(const QByteArray& bytes, bool swap)
{
    return read_unsigned(bytes, 4, swap, "to_uint32");
}

double to_double_be(const QByteArray& bytes)
{
    if (bytes.size() < 8)
        return 0;
    QDataStream stream(bytes.left(8));
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    double value = 0;
    stream >> value;
    return value;
}

void reverse_bytes(QByteArray& bytes)
{
    std::reverse(bytes.begin(), bytes.end());
}

} // namespace utils
