#include "debug/rules_highlighter.h"

#include <QtCore/QTimer>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>

namespace debug {

rules_highlighter::rules_highlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
}

bool rules_highlighter::time_left()
{
    if (!turn_open) {
        // The turn ends when the event loop comes round.
        turn_open = true;
        turn.start();
        QTimer::singleShot(0, this, [this] { turn_open = false; });
    }
    return turn.elapsed() < slice_ms;
}

void rules_highlighter::highlightBlock(const QString& text)
{
    if (!time_left()) {
        // Marking a block waiting changes its state, so Qt goes on to the next
        // block of the change: each is marked in turn, cheaply, until the change
        // ends or a block already waits.
        setCurrentBlockState(waiting_state);
        const int position = currentBlock().position();
        if (waiting_from.isNull() || waiting_from.document() != document())
            waiting_from = QTextCursor(document());
        if (!continue_scheduled || position < waiting_from.position())
            waiting_from.setPosition(position);
        schedule_continue();
        return;
    }
    for (const rule& r : qAsConst(rules)) {
        auto matches = r.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            setFormat(match.capturedStart(), match.capturedLength(), r.format);
        }
    }
    setCurrentBlockState(done_state);
}

void rules_highlighter::schedule_continue()
{
    if (continue_scheduled)
        return;
    continue_scheduled = true;
    QTimer::singleShot(0, this, [this] { continue_waiting(); });
}

void rules_highlighter::continue_waiting()
{
    continue_scheduled = false;
    QTextDocument* doc = document();
    if (!doc || waiting_from.isNull() || waiting_from.document() != doc)
        return;
    // A turn of its own: the time starts now.
    turn_open = true;
    turn.start();
    QTimer::singleShot(0, this, [this] { turn_open = false; });
    QTextBlock block = doc->findBlock(waiting_from.position());
    while (block.isValid() && turn.elapsed() < slice_ms) {
        if (block.userState() != waiting_state) {
            block = block.next();
            continue;
        }
        // Colouring the block changes its state, so Qt goes on with the next ones
        // until one keeps its state: the first still waiting once the time is spent.
        rehighlightBlock(block);
        block = block.next();
    }
    // What is left waits for the next slice.
    while (block.isValid() && block.userState() != waiting_state)
        block = block.next();
    if (!block.isValid())
        return;
    waiting_from.setPosition(block.position());
    schedule_continue();
}

} // namespace debug
