// The character formats of the coloured journal forms, and the drawing of a
// record at a text cursor: as journal lines in the text view, and as the
// details pane of one record.
#pragma once

#include "core/logs/record.h"

#include <QtCore/QMap>
#include <QtGui/QTextCharFormat>

#include <functional>

class QTextBlockUserData;
class QTextCursor;

namespace logs {

class textformat
{
public:
    // Makes the object attached to a drawn block for the record id; null for none.
    // The document takes ownership.
    using tag_maker = std::function<QTextBlockUserData*(qint64 id)>;

    // Block states of the details pane, read by its highlighter.
    static constexpr int state_message = 0;
    static constexpr int state_json = 1;
    // Left margins of the details pane's indented and deeply indented blocks.
    static constexpr int indent = 16;
    static constexpr int deep_indent = 32;
    // Length of the details pane's closing rule.
    static constexpr int rule_length = 48;
    // Characters of one message line that the journal lines show: a longer line is
    // cut there and marked (its layout would hold the window for seconds); the
    // details pane shows it whole.
    static constexpr int max_shown_line = 10000;

    textformat();
    virtual ~textformat();
    textformat(const textformat&) = delete;
    textformat& operator=(const textformat&) = delete;

    // "[time] [   level] <source>:" in colour. A critical record has its time and
    // source in the critical colour.
    void render_header(QTextCursor& cursor, const logs::record& r) const;
    // The record from the cursor's block on: one block per line after a header
    // block for a multi-line record, every block given the maker's object for the
    // record id. A line past max_shown_line is cut there and ends with the mark
    // " … [строка обрезана: показано N из M символов]". The cursor ends after the
    // last line; no block follows.
    void render_record(QTextCursor& cursor, const logs::record& r, const tag_maker& make_tag) const;
    // The details of one record, the message lines pretty-printed when they hold
    // JSON, ending with a rule and a new empty block. Message blocks get the
    // states above, every other block keeps -1.
    void render_record_info(QTextCursor& cursor, const logs::record& r) const;

    // The level's format; an empty one for a level outside the table.
    QTextCharFormat level_format(message_level level) const;
    // The format of everything a critical record shows in its own colour.
    QTextCharFormat critical() const;

    const QTextCharFormat text;
    const QTextCharFormat badge;
    const QTextCharFormat function_name;
    const QTextCharFormat rule;
    const QTextCharFormat number;
    const QTextCharFormat decoration;
    const QTextCharFormat source;
    const QTextCharFormat repeat;
    const QTextCharFormat time;
    // By level 0..6: the level's colour from logs::level_colors.
    const QMap<int, QTextCharFormat> levels;
};

} // namespace logs
