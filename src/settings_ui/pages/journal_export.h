// The journal's last records written to a journal file (".vlj"), as the journal
// viewer's import reads it back.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

namespace logs {
class journal;
struct record;
} // namespace logs

namespace settings::pages {

// Records an export takes at most: the newest ones.
constexpr int max_exported_records = 5000;
// The extension an export file gets when the chosen name has none.
extern const QString journal_file_suffix;

enum class journal_export_status {
    written,      // the whole file is written and closed
    open_failed,  // the file cannot be opened for writing; nothing was written
    write_failed, // writing or closing the file failed
};

struct journal_export_result {
    journal_export_status status = journal_export_status::written;
    int exported = 0; // records exported, the end record not counted
};

// The chosen name with journal_file_suffix added when its file name has no suffix
// and names no existing file. The file dialog asked about replacing the chosen name
// only: when the name differs, ask with journal_export_path_taken before writing.
QString journal_export_path(const QString& chosen);
// Something stands at the path: a file, a folder, a device or a link (even one whose
// target is missing, which an export would create).
bool journal_export_path_taken(const QString& path);
// The record that closes an export of `exported` records, stamped now.
logs::record journal_export_end_record(int exported);
// The plain text of the records and the end record, each followed by "\n", in UTF-8.
QByteArray journal_export_text(const QList<logs::record>& records);
// Writes the journal's last max_exported_records records, in id order, packed as a
// journal file, to `path`. A file there (or a link's target) is replaced whole or not
// at all: the new bytes go to a temporary file beside it that takes its place only
// once complete, and nothing is left behind on failure. A device or a pipe at the
// path takes the bytes directly.
journal_export_result export_journal(logs::journal* journal, const QString& path);

} // namespace settings::pages
