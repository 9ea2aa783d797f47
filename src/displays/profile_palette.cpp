#include "displays/profile_palette.h"

namespace displays {

const QList<QColor>& profile_palette()
{
    static const QList<QColor> palette{
        QColor(QStringLiteral("#0795df")), QColor(QStringLiteral("#00bb77")),
        QColor(QStringLiteral("#e0873a")), QColor(QStringLiteral("#b06fe0")),
        QColor(QStringLiteral("#e0c23a")), QColor(QStringLiteral("#3ad0d0")),
        QColor(QStringLiteral("#e06fa0")), QColor(QStringLiteral("#7a8a99")),
    };
    return palette;
}

QColor profile_color(int index)
{
    // The remainder first: the absolute value of the lowest int does not exist.
    const int remainder = index % palette_size;
    return profile_palette().at(remainder < 0 ? -remainder : remainder);
}

} // namespace displays
