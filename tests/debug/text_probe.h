// Reading back what was drawn into a text document: block texts, the colours and
// weights of pieces of a block, the blocks' tags.
#pragma once

#include <QtCore/QStringList>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>

namespace probe {

inline QStringList block_texts(const QTextDocument& document)
{
    QStringList texts;
    for (QTextBlock b = document.firstBlock(); b.isValid(); b = b.next())
        texts << b.text();
    return texts;
}

// The character format of the character at `index` of the block.
inline QTextCharFormat format_at(const QTextBlock& block, int index)
{
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + index + 1);
    return cursor.charFormat();
}

// "#rrggbb" when every character of the first occurrence of `piece` in the block has
// that foreground, "default" when none has one, "mixed" otherwise; "missing" when
// the piece is not there.
inline QString colour_of(const QTextBlock& block, const QString& piece)
{
    const int at = block.text().indexOf(piece);
    if (at < 0 || piece.isEmpty())
        return QStringLiteral("missing");
    QString found;
    for (int i = at; i < at + piece.size(); ++i) {
        const QTextCharFormat format = format_at(block, i);
        const QString colour = format.hasProperty(QTextFormat::ForegroundBrush)
                                   ? format.foreground().color().name()
                                   : QStringLiteral("default");
        if (found.isEmpty())
            found = colour;
        else if (found != colour)
            return QStringLiteral("mixed");
    }
    return found;
}

// The same, from the formats a syntax highlighter put on the block's layout, for
// the first occurrence at or after `from`.
inline QString highlight_of(const QTextBlock& block, const QString& piece, int from = 0)
{
    const int at = block.text().indexOf(piece, from);
    if (at < 0 || piece.isEmpty())
        return QStringLiteral("missing");
    QString found;
    const QVector<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (int i = at; i < at + piece.size(); ++i) {
        QString colour = QStringLiteral("default");
        for (const QTextLayout::FormatRange& range : ranges) {
            if (i >= range.start && i < range.start + range.length
                && range.format.hasProperty(QTextFormat::ForegroundBrush))
                colour = range.format.foreground().color().name();
        }
        if (found.isEmpty())
            found = colour;
        else if (found != colour)
            return QStringLiteral("mixed");
    }
    return found;
}

// The background a syntax highlighter put on one character, "default" for none.
inline QString highlight_background_at(const QTextBlock& block, int index)
{
    QString colour = QStringLiteral("default");
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (index >= range.start && index < range.start + range.length
            && range.format.hasProperty(QTextFormat::BackgroundBrush))
            colour = range.format.background().color().name();
    }
    return colour;
}

} // namespace probe
