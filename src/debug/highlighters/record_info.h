// Colours the message text of a journal record's details pane by the state its
// drawing gave each block: durations and API method names in plain messages,
// numbers, strings and literals in messages shown as JSON.
#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextCharFormat>

namespace logs::highlighters {

class record_info : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // Only capture group 1 of a match is coloured.
    struct rule {
        QTextCharFormat format;
        QRegularExpression pattern;
    };

    explicit record_info(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    // By block state; blocks of any other state stay as drawn.
    QMap<int, QList<rule>> rules;
};

} // namespace logs::highlighters
