#include "debug/rules_highlighter.h"

namespace debug {

rules_highlighter::rules_highlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
}

void rules_highlighter::highlightBlock(const QString& text)
{
    for (const rule& r : qAsConst(rules)) {
        auto matches = r.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            setFormat(match.capturedStart(), match.capturedLength(), r.format);
        }
    }
}

} // namespace debug
