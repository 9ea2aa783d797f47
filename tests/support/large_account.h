// A test server's fixture folder for an account of many cameras, as large service
// accounts hold them: the shared test data with `cameras` cameras in groups of a
// hundred, event subjects over every camera and a few events.
#pragma once

#include <QtCore/QString>

#include <functional>

namespace testsupport {

class temp_dir;

// Cameras 1..cameras named "Камера N" (each entry about the size of a real server's),
// one camera group per hundred cameras ("Группа K", the first hundred, the next...),
// subjects 100 "Тревога" and 126 "Движение" listing every camera, and events 1 to
// `events` of subject 100 on cameras 1, 2, 3... in turn, one a minute up to a minute
// before now. The users are those of the shared test data. camera_name, when
// given, names camera N in place of "Камера N".
bool write_large_account(const temp_dir& dir, int cameras, int events = 60, QString* error = nullptr,
                         const std::function<QString(int)>& camera_name = {});

// A name of about `length` characters that is hard to lay out: "Камера N" and then
// Cyrillic, Hebrew and Arabic words, direction overrides and isolates, zero-width
// characters, emoji sequences (joined, flags, skin tones) and stacked combining marks.
QString mixed_script_name(int id, int length = 1000);

} // namespace testsupport
