#include "support/journal_container_writer.h"

#include "core/utils/hashing/crc32.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <zlib.h>

namespace testsupport {

bool write_filled_container(const QString& path, const QByteArray& prefix, const QByteArray& unit,
                            const QByteArray& suffix, qint64 data_size)
{
    const qint64 count = (data_size - prefix.size() - suffix.size()) / unit.size();
    const qint64 length = prefix.size() + count * unit.size() + suffix.size();
    const QByteArray block = unit.repeated(static_cast<int>(qMin<qint64>(count, (1 << 20) / unit.size())));

    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK)
        return false;
    QByteArray stream;
    char out[65536];
    const auto feed = [&](const QByteArray& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = static_cast<uInt>(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            stream.append(out, static_cast<int>(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    };
    feed(prefix, Z_NO_FLUSH);
    for (qint64 left = count; left > 0;) {
        const qint64 units = qMin<qint64>(left, block.size() / unit.size());
        feed(units * unit.size() == block.size() ? block : block.left(static_cast<int>(units * unit.size())), Z_NO_FLUSH);
        left -= units;
    }
    feed(suffix, Z_FINISH);
    deflateEnd(&z);

    utils::hashing::crc32 crc;
    crc.update(stream);
    char word[4];
    QByteArray container("\x1F\x8B\x08\x00\0\0\0\0", 8);
    container += stream;
    qToLittleEndian(crc.value(), word);
    container.append(word, 4);
    qToLittleEndian(static_cast<quint32>(length), word);
    container.append(word, 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(container) == container.size();
}

} // namespace testsupport
