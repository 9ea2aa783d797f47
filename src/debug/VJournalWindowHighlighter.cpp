#include "debug/VJournalWindowHighlighter.h"

namespace debug {

namespace {

VJournalWindowHighlighter::rule make_rule(const QString& pattern, const char* colour)
{
    QTextCharFormat format;
    format.setForeground(QColor(QLatin1String(colour)));
    return {QRegularExpression(pattern), format};
}

} // namespace

VJournalWindowHighlighter::VJournalWindowHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    search_format.setBackground(Qt::yellow);
    search_format.setForeground(Qt::black);
    rules = {
        make_rule(QStringLiteral("(-|\\{[\\w\\-]+\\})\\/\\d+(?!x)"), "#df0795"),
        make_rule(QStringLiteral("\\d+\\.\\d+ m?s"), "#07df95"),
        make_rule(QStringLiteral("QJsonArray\\(.*\\)"), "#65af07"),
        make_rule(QStringLiteral("QJsonObject\\(.*\\)"), "#65af07"),
        make_rule(QStringLiteral("\\{\\\".*\\}"), "#95df07"),
    };
}

void VJournalWindowHighlighter::highlightBlock(const QString& text)
{
    for (const rule& r : qAsConst(rules)) {
        QRegularExpressionMatchIterator it = r.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            setFormat(match.capturedStart(), match.capturedLength(), r.format);
        }
    }
    if (!search_text.isEmpty()) {
        const QRegularExpression search(search_text);
        if (search.isValid()) {
            QRegularExpressionMatchIterator it = search.globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                setFormat(match.capturedStart(), match.capturedLength(), search_format);
            }
        }
    }
    setCurrentBlockState(0);
}

} // namespace debug
