// Journal containers (".vlj": gzip of the records' text form) of the largest data a
// container holds, written without ever holding the unpacked text.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace testsupport {

// Writes a container of `prefix`, `unit` repeated as often as fits into `data_size`
// bytes of data, and `suffix`, packed block by block: such files are a few hundred
// kilobytes that unpack to hundreds of megabytes. The trailer declares the data's
// length. False when the file cannot be written.
bool write_filled_container(const QString& path, const QByteArray& prefix, const QByteArray& unit,
                            const QByteArray& suffix, qint64 data_size);

} // namespace testsupport
