// Byte scrambling of saved passwords.
#pragma once

#include <QtCore/QByteArray>

namespace utils {

// Byte i of data XOR byte (i mod key length) of key; empty when either is empty.
// The same call scrambles and unscrambles.
QByteArray xor_bytes(const QByteArray& data, const QByteArray& key);

} // namespace utils
