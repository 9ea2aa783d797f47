// EDID base blocks for the tests: a valid header and checksum, a maker and a product
// code, and optional 18-byte descriptors.
#pragma once

#include <QtCore/QByteArray>

namespace testsupport {

// 128 bytes: the fixed header, maker bytes 8-9, product bytes 10-11, no descriptor.
inline QByteArray edid_block(quint8 maker_high, quint8 maker_low, quint8 product_low, quint8 product_high)
{
    QByteArray block(128, '\0');
    const char header[] = {'\x00', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\x00'};
    block.replace(0, 8, QByteArray(header, 8));
    block[8] = static_cast<char>(maker_high);
    block[9] = static_cast<char>(maker_low);
    block[10] = static_cast<char>(product_low);
    block[11] = static_cast<char>(product_high);
    block[18] = 1; // version 1.3
    block[19] = 3;
    return block;
}

// The descriptor at `offset` (54, 72, 90 or 108): 0, 0, 0, tag, 0, then 13 bytes of
// text (a line feed after a shorter text, spaces to the end).
inline void put_descriptor(QByteArray& block, int offset, quint8 tag, const QByteArray& text)
{
    QByteArray body = text.left(13);
    if (body.size() < 13)
        body += '\n';
    body = body.leftJustified(13, ' ', true);
    QByteArray descriptor(5, '\0');
    descriptor[3] = static_cast<char>(tag);
    block.replace(offset, 18, descriptor + body);
}

// Sets byte 127 so that the block's bytes add up to 0 modulo 256.
inline QByteArray with_checksum(QByteArray block)
{
    int sum = 0;
    for (int i = 0; i < 127; ++i)
        sum += static_cast<quint8>(block.at(i));
    block[127] = static_cast<char>((256 - sum % 256) % 256);
    return block;
}

// A Dell U2415 (maker "DEL", product code 5B7F, the name at the first descriptor).
inline QByteArray dell_u2415()
{
    QByteArray block = edid_block(0x10, 0xAC, 0x7F, 0x5B);
    put_descriptor(block, 54, 0xFC, "U2415");
    return with_checksum(block);
}

} // namespace testsupport
