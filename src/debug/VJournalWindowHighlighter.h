// Colours the journal viewer's text block by block: numbered identifiers,
// durations, printed Qt JSON values and JSON objects, and the current search's
// matches on top.
#pragma once

#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextCharFormat>

namespace debug {

class VJournalWindowHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    struct rule {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    explicit VJournalWindowHighlighter(QTextDocument* document);

    // The search pattern shown on top of the rules; empty or invalid: none. Takes
    // effect at the next highlighting (rehighlight for the whole document).
    QString search_text;

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat search_format;
    QList<rule> rules;
};

} // namespace debug
