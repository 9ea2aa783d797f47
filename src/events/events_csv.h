// The events journal as CSV: one line per row, six quoted cells joined by ";".
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QAbstractItemModel;

namespace events_csv {

// Cells of these columns hold texts that come from servers (camera, event type,
// description): a text that a spreadsheet program would take for a formula
// (leading "=", "+", "-", "@", tab or carriage return) is written after a "'".
bool is_guarded_column(int column);

// The cell as written: the text in double quotes, each double quote inside doubled
// (as every CSV reader and spreadsheet reads it, so that a text from a server cannot
// end its cell early); backslashes, semicolons and line breaks stay as they are.
QString cell(const QString& text, bool guard);

// Every row of the model in its order, every column's display text, each line
// ended by CR LF; UTF-8 without byte-order mark, no header line.
QByteArray document(const QAbstractItemModel& model);

} // namespace events_csv
