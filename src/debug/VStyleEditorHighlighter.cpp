#include "debug/VStyleEditorHighlighter.h"

namespace debug {

namespace {

QTextCharFormat coloured(const char* colour)
{
    QTextCharFormat format;
    format.setForeground(QColor(QString::fromLatin1(colour)));
    return format;
}

} // namespace

VStyleEditorHighlighter::VStyleEditorHighlighter(QTextDocument* document)
    : rules_highlighter(document)
{
    rules = {
        {QRegularExpression(QStringLiteral(".*?(?=.*\\{)")), coloured("#fcb")},
        {QRegularExpression(QStringLiteral("\\}")), coloured("#ccc")},
        {QRegularExpression(QStringLiteral("\\{")), coloured("#ccc")},
        {QRegularExpression(QStringLiteral(".*(?=\\:)(?!.*\\{)")), coloured("#89f")},
        {QRegularExpression(QStringLiteral("(?<=\\:)(?:\\s*).*(?=\\;)")), coloured("#8f9")},
    };
}

} // namespace debug
