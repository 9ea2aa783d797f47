// JSON for the journal: a long base64 text (an event's picture, a file's bytes)
// stands there as its kind and size, so that a debug line names a picture instead
// of repeating it.
#pragma once

#include <QtCore/QJsonDocument>

namespace logs {

// Strings of at least this many base64 characters are named, not written.
constexpr int least_named_base64 = 256;

// The document with each such string replaced by "<JPEG picture, N bytes>" (PNG
// and GIF likewise) or "<base64 data, N bytes>", N the decoded size.
QJsonDocument with_pictures_named(const QJsonDocument& document);

} // namespace logs
