#include "downloads/mp4_boxes.h"

#include <QtCore/QtEndian>

#include <cstring>
#include <limits>

namespace downloads {

namespace {

// The boxes that an MP4 (or QuickTime) file starts with.
bool starts_mp4(const char* type)
{
    static const char* const known[] = {"ftyp", "styp", "moov", "mdat", "free", "skip", "wide", "pdin", "sidx", "moof"};
    for (const char* k : known) {
        if (std::memcmp(type, k, 4) == 0)
            return true;
    }
    return false;
}

} // namespace

void mp4_boxes::feed(const char* data, qint64 size)
{
    qint64 at = 0;
    while (at < size) {
        if (broken || to_end) {
            offset += quint64(size - at);
            return;
        }
        if (offset < next) {
            const quint64 skip = qMin<quint64>(next - offset, quint64(size - at));
            offset += skip;
            at += qint64(skip);
            continue;
        }
        // At a box header: 8 bytes, 16 where the size follows as 64 bits.
        const bool large = header.size() >= header_bytes && qFromBigEndian<quint32>(header.constData()) == 1;
        const int wanted = large ? 16 : header_bytes;
        const int take = int(qMin<qint64>(wanted - header.size(), size - at));
        header.append(data + at, take);
        offset += quint64(take);
        at += take;
        if (header.size() == wanted)
            take_header();
    }
}

void mp4_boxes::take_header()
{
    const quint32 small = qFromBigEndian<quint32>(header.constData());
    const char* type = header.constData() + 4;
    if (small == 1 && header.size() < 16)
        return; // the 64-bit size is still to come
    if (boxes == 0) {
        first = starts_mp4(type) ? opening::mp4 : opening::other;
        if (first == opening::other) {
            broken = true;
            return;
        }
    }
    boxes += 1;
    if (std::memcmp(type, "moov", 4) == 0)
        index = true;
    const quint64 start = next;
    quint64 length = small;
    if (small == 0) {
        to_end = true;
        header.clear();
        return;
    }
    if (small == 1)
        length = qFromBigEndian<quint64>(header.constData() + 8);
    header.clear();
    if (length < quint64(small == 1 ? 16 : header_bytes) || length > std::numeric_limits<quint64>::max() - start) {
        broken = true;
        return;
    }
    next = start + length;
}

bool mp4_boxes::whole() const
{
    if (broken || boxes == 0 || !index)
        return false;
    return to_end || (header.isEmpty() && offset == next);
}

} // namespace downloads
