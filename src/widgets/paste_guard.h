// Keeps text past a bound out of a text field: pastes and drops are measured before
// they reach it.
#pragma once

#include <QtCore/QObject>
#include <QtGui/QTextCursor>

#include <functional>

class QPlainTextEdit;

namespace widgets {

// Watches one plain text field (its paste keys, its context menu's paste, drops and
// the middle-button paste of the selection). A text that would leave the field longer
// than bound characters is not inserted: refuse is called with the length the field
// would have had. A smaller one is inserted as the field would insert it, one undo
// step; past insert_piece characters in pieces of whole lines, one each turn of the
// event loop, the input to its window (keys, clicks, closing) held back meanwhile. A clipboard
// of another program that offers text but hands none over (a text too large for the
// system to pass in time) is refused too, with not_received, and so is one whose
// size, asked of the system before any of it is handed over, is past the bound.
class paste_guard : public QObject
{
public:
    using refusal = std::function<void(qint64 characters)>;
    // The length given to refuse for a text offered but never received.
    static constexpr qint64 not_received = -1;
    // The most characters inserted in one turn of the event loop: a field takes
    // about 5 000 a millisecond, so a piece holds the window some 15 ms.
    static constexpr int insert_piece = 64 * 1024;
    // The longest wait for another program to state the size of the text it
    // offers (Qt waits as long for each of its answers).
    static constexpr int probe_timeout_ms = 5000;

    // Becomes a child of the field.
    paste_guard(QPlainTextEdit* field, qint64 bound, refusal refuse);

    // True while a large text goes in piece by piece.
    bool inserting() const { return !remaining.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The field's length once text replaces its selection.
    qint64 length_with(const QString& text) const;
    // Inserts the text when it fits; true when it did.
    bool insert_checked(const QString& text);
    // Pastes the clipboard's text through paste_offered: at once when this program
    // owns the clipboard, else once the system has told the offered text's size.
    void paste_clipboard();
    // Refuses a text of more bytes than the field has room for three times over
    // (offered_size_unknown: not known) before any of it is taken; else takes the
    // clipboard's text through insert_checked.
    void paste_offered(qint64 bytes);
    // Inserts the next piece of remaining at insert_at; the last one ends the paste.
    void insert_next_piece();
    // Input to the field's window, held back while a paste goes in.
    bool is_held_input(QObject* watched, QEvent* event) const;

    QPlainTextEdit* field;
    qint64 bound;
    refusal refuse;
    // The text of a paste going in piece by piece (null otherwise), how much of it
    // is in, and where the rest goes (moving with the document).
    QString remaining;
    int inserted = 0;
    QTextCursor insert_at;
    // While the size of another program's text is asked.
    bool probing = false;
};

} // namespace widgets
