// Journal records as plain text, one record per string: the form of the journal
// export, which the journal-file importer reads back. The coloured forms are
// drawn by logs::textformat.
#pragma once

#include <QtCore/QString>

class QDateTime;

namespace logs {

struct record;

// "[" + the time + "]": the date year first or day first, a comma and the time,
// with milliseconds when asked. Shown in local time.
QString record_time_text(const QDateTime& time, bool with_ms, bool year_first);
// The level name right-justified to 8 characters, in brackets.
QString record_level_text(const logs::record& r);
// The time field (first time, milliseconds, year first), the level field and
// "<source>", separated by one blank, with no colon.
QString record_header_text(const logs::record& r);
// One record: a single line (header, blank, the line and, for a folded record,
// " — repeated N times") or the header with the multi-line marker and then one
// "├─ " line per message line, "└─ " for the last. Lines joined by "\n", none at
// the end. A record without lines reads as one empty line.
QString record_to_text(const logs::record& r);

// The text with every character that a text document turns into a block break
// (line feed, carriage return, paragraph separator, the frame marks) replaced by
// a blank, so that one line of a record stays one block.
QString one_block_text(const QString& text);

} // namespace logs
