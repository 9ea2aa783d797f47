#pragma once

#include <QtCore/QStringList>

namespace logs {

// The names of the journal's own log files in a folder ("velunar_ddMMyyyy.log",
// packed or not, with a real date); none when the folder is missing.
QStringList log_files_in(const QString& path);

} // namespace logs
