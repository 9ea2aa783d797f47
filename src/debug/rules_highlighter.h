// A highlighter of ordered rules: every match of a rule's expression in a block
// gets its format, later rules over earlier ones.
#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QVector>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextCharFormat>

namespace debug {

class rules_highlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit rules_highlighter(QTextDocument* document);

protected:
    struct rule {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

    void highlightBlock(const QString& text) override;

    QVector<rule> rules;
};

} // namespace debug
