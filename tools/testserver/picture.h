// The picture that the test server answers for archive images: a small JPEG made
// once, on first use, by the ffmpeg command.
#pragma once

#include <QtCore/QByteArray>

#include <string>

namespace testserver {

// The JPEG's bytes (the same on every call once made); empty with error set when
// ffmpeg could not make it, in which case the next call tries again.
QByteArray archive_picture(std::string& error);

} // namespace testserver
