// A highlighter of ordered rules: every match of a rule's expression in a block
// gets its format, later rules over earlier ones. It colours for at most slice_ms
// in one turn of the event loop: blocks beyond that (a large paste or a loaded
// sheet) wait, uncoloured, and are coloured in later turns, slice by slice.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QVector>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>

namespace debug {

class rules_highlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // The most time spent colouring in one turn of the event loop.
    static constexpr int slice_ms = 10;

    explicit rules_highlighter(QTextDocument* document);

    // True while some blocks wait for their colours.
    bool pending() const { return continue_scheduled; }

protected:
    struct rule {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    // Colours the block by the rules, or marks it waiting when this turn's time is
    // spent. The block's user state is the highlighter's own.
    void highlightBlock(const QString& text) final;

    QVector<rule> rules;

private:
    enum block_state { done_state = 0, waiting_state = 1 };

    // Whether this turn of the event loop may still colour.
    bool time_left();
    void schedule_continue();
    // Colours waiting blocks for one slice, from the first that waits.
    void continue_waiting();

    QElapsedTimer turn;
    bool turn_open = false;
    bool continue_scheduled = false;
    // At or before the first waiting block; moves with the document's edits.
    QTextCursor waiting_from;
};

} // namespace debug
