#include "debug/VEventsDebugJSONHighlighter.h"

VEventsDebugJSONHighlighter::VEventsDebugJSONHighlighter(QTextDocument* document)
    : debug::rules_highlighter(document)
{
    QTextCharFormat boolean;
    boolean.setFontWeight(QFont::Bold);
    boolean.setForeground(Qt::blue);
    QTextCharFormat brace;
    brace.setForeground(Qt::yellow);
    QTextCharFormat number;
    number.setForeground(Qt::green);
    QTextCharFormat string;
    string.setForeground(QColor(200, 110, 0));
    rules = {
        {QRegularExpression(QStringLiteral("\\btrue\\b")), boolean},
        {QRegularExpression(QStringLiteral("\\bfalse\\b")), boolean},
        {QRegularExpression(QStringLiteral("[\\{\\}]")), brace},
        {QRegularExpression(QStringLiteral("\\d+")), number},
        {QRegularExpression(QStringLiteral("\".*?\"")), string},
    };
}
