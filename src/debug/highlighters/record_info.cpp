#include "debug/highlighters/record_info.h"

#include "debug/textformat.h"

namespace logs::highlighters {

namespace {

record_info::rule make_rule(const char* colour, const QString& pattern)
{
    QTextCharFormat format;
    format.setForeground(QColor(QLatin1String(colour)));
    return {format, QRegularExpression(pattern)};
}

} // namespace

record_info::record_info(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    rules.insert(textformat::state_message,
                 {
                     make_rule("#07df95", QStringLiteral("(\\d+\\.\\d+ m?s)")),
                     make_rule("#87d7ff", QStringLiteral("/api/(\\w+)\\?")),
                 });
    rules.insert(textformat::state_json,
                 {
                     make_rule("#b2cdab", QStringLiteral("([-0-9.]+)(?!([^\"]*\"[\\s]*\\:))")),
                     make_rule("#8cddfc", QStringLiteral("(\"[^\"]*\")")),
                     make_rule("#d68251", QStringLiteral(":\\s*([\"](?:[^\"])*[\"])")),
                     make_rule("#3b9ed2", QStringLiteral("(true|false|null)(?!\"[^\"]*\")")),
                 });
}

void record_info::highlightBlock(const QString& text)
{
    const auto found = rules.constFind(currentBlockState());
    if (found == rules.cend())
        return;
    for (const rule& r : *found) {
        int from = 0;
        while (from <= text.size()) {
            const QRegularExpressionMatch match = r.pattern.match(text, from);
            if (!match.hasMatch())
                break;
            const int start = match.capturedStart(1);
            const int length = match.capturedLength(1);
            if (start < 0)
                break;
            setFormat(start, length, r.format);
            // An empty capture would match at the same place for ever.
            from = start + qMax(length, 1);
        }
    }
}

} // namespace logs::highlighters
