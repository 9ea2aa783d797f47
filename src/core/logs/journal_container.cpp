#include "core/logs/journal_container.h"

#include "core/utils/clock.h"

#include "core/utils/core_log.h"
#include "core/utils/hashing/crc32.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QtEndian>

#include <zlib.h>

namespace utils {

namespace {

constexpr int header_size = 8;
constexpr int trailer_size = 8;
constexpr char magic[4] = {'\x1F', '\x8B', '\x08', '\x00'};

void append_le32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 read_le32(const QByteArray& in, int offset)
{
    return qFromLittleEndian<quint32>(in.constData() + offset);
}

quint32 crc_of(const QByteArray& bytes)
{
    hashing::crc32 crc;
    crc.update(bytes);
    return crc.value();
}

// Inflates a zlib stream that must give exactly `expected` bytes. Memory grows
// with what the stream really yields, never with what the trailer claims.
QByteArray inflate_exact(const QByteArray& stream, quint32 expected, QString& error)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = QStringLiteral("Unable to start the decompressor");
        return {};
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = static_cast<uInt>(stream.size());

    QByteArray out;
    out.reserve(static_cast<int>(qMin<qint64>(expected, qint64(stream.size()) * 4)));
    char chunk[65536];
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            if (result == Z_BUF_ERROR)
                error = QStringLiteral("Compressed data is truncated");
            else
                error = QStringLiteral("Compressed data is corrupt: %1")
                            .arg(QString::fromLatin1(z.msg ? z.msg : "unknown error"));
            break;
        }
        const qint64 produced = qint64(sizeof chunk) - z.avail_out;
        if (qint64(out.size()) + produced > qint64(expected)) {
            error = QStringLiteral("Unpacked data is longer than the declared length %1").arg(expected);
            break;
        }
        out.append(chunk, static_cast<int>(produced));
    }
    const uInt left_over = z.avail_in;
    inflateEnd(&z);
    if (!error.isEmpty())
        return {};
    if (left_over != 0) {
        error = QStringLiteral("Unexpected data after the compressed stream");
        return {};
    }
    if (out.size() != static_cast<int>(expected)) {
        error = QStringLiteral("Unpacked length %1 differs from the declared length %2").arg(out.size()).arg(expected);
        return {};
    }
    return out;
}

QByteArray unpack(const QByteArray& container, QString& error)
{
    if (container.size() < header_size + trailer_size) {
        error = QStringLiteral("Container is too short: %1 bytes").arg(container.size());
        return {};
    }
    if (!container.startsWith(QByteArray::fromRawData(magic, 4))) {
        error = QStringLiteral("Not a journal container: bad header");
        return {};
    }
    const int end = container.size() - trailer_size;
    const quint32 stored_crc = read_le32(container, end);
    const quint32 length = read_le32(container, end + 4);
    if (length > max_container_data) {
        error = QStringLiteral("Declared length %1 exceeds the limit of %2 bytes").arg(length).arg(max_container_data);
        return {};
    }
    const QByteArray stream = QByteArray::fromRawData(container.constData() + header_size, end - header_size);
    const quint32 crc = crc_of(stream);
    if (crc != stored_crc) {
        error = QStringLiteral("Checksum mismatch: stored %1, computed %2")
                    .arg(stored_crc, 8, 16, QLatin1Char('0'))
                    .arg(crc, 8, 16, QLatin1Char('0'));
        return {};
    }
    // Empty data is stored without a zlib stream.
    if (stream.isEmpty()) {
        if (length != 0)
            error = QStringLiteral("Declared length %1 without compressed data").arg(length);
        return {};
    }
    return inflate_exact(stream, length, error);
}

} // namespace

QByteArray gzip(const QByteArray& data)
{
    return gzip(data, utils::clock::system()->now().toUTC());
}

QByteArray gzip(const QByteArray& data, const QDateTime& packed_at)
{
    if (data.size() > max_container_data)
        return {};

    QByteArray stream;
    if (!data.isEmpty()) {
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        stream.resize(static_cast<int>(size));
        const int result = compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
                                     reinterpret_cast<const Bytef*>(data.constData()),
                                     static_cast<uLong>(data.size()), 9);
        if (result != Z_OK)
            return {};
        stream.resize(static_cast<int>(size));
    }

    QByteArray out;
    out.reserve(header_size + stream.size() + trailer_size);
    out.append(magic, 4);
    append_le32(out, static_cast<quint32>(packed_at.toSecsSinceEpoch()));
    out.append(stream);
    append_le32(out, crc_of(stream));
    append_le32(out, static_cast<quint32>(data.size()));
    return out;
}

bool is_foreign_gzip(const QByteArray& bytes)
{
    // Too short to hold the flags: a cut container, which unpacking reports.
    if (bytes.size() < 4 || !bytes.startsWith(QByteArray::fromRawData(magic, 3)))
        return false;
    if (quint8(bytes.at(3)) != 0)
        return true; // a file name, comment or extra field: the gzip tool's head
    // The container of empty data holds no stream at all.
    if (bytes.size() <= header_size + trailer_size)
        return false;
    // A zlib stream opens with deflate (method 8) and a check over its first two bytes.
    const auto cmf = quint8(bytes.at(header_size));
    const auto flg = quint8(bytes.at(header_size + 1));
    const bool zlib_head = (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0;
    return !zlib_head;
}

QByteArray gunzip(const QByteArray& container, QString* error)
{
    QString reason;
    QByteArray data = unpack(container, reason);
    if (!reason.isEmpty())
        core_log(logs::message_level::warning, QStringLiteral("gunzip"), reason);
    if (error)
        *error = reason;
    return data;
}

bool pack_file(const QString& source, const QString& target, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Unable to open \"%1\" for reading: %2").arg(source, in.errorString()));
    if (in.size() > max_container_data)
        return fail(QStringLiteral("File \"%1\" is larger than %2 bytes").arg(source).arg(max_container_data));
    const qint64 size = in.size();
    const QByteArray data = in.read(size);
    if (in.error() != QFileDevice::NoError || data.size() != size)
        return fail(QStringLiteral("Unable to read \"%1\": %2").arg(source, in.errorString()));

    const QByteArray packed = gzip(data);
    if (packed.isEmpty())
        return fail(QStringLiteral("Unable to compress \"%1\"").arg(source));

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Unable to open \"%1\" for writing: %2").arg(target, out.errorString()));
    // Owner-only before any byte is in it, like the log file it packs.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return fail(QStringLiteral("Unable to restrict \"%1\" to its owner: %2").arg(target, reason));
    }
    // The last flush too: a commit takes a short final flush for success.
    if (out.write(packed) != packed.size() || !out.flush()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return fail(QStringLiteral("Unable to write \"%1\": %2").arg(target, reason));
    }
    if (!out.commit())
        return fail(QStringLiteral("Unable to save \"%1\": %2").arg(target, out.errorString()));
    if (error)
        error->clear();
    return true;
}

} // namespace utils
