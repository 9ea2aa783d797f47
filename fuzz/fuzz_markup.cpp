// Fuzzes what keeps a server's text from becoming markup: the inline markup kept of a
// change list's text and the plain form of a tooltip.
#include "core/utils/markup.h"

#include <QtCore/QRegularExpression>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The input is UTF-8 text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString kept = utils::inline_markup(text);
    // Kept once, the fragment is kept as it is: nothing left in it reads differently.
    if (utils::inline_markup(kept) != kept)
        abort();
    // Every tag left is one of the few kept.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression allowed(
        QStringLiteral("^<(/?[biu]|br|/a|a href=\"https?://[^\"<>\\s]*\")>$"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = tag.globalMatch(kept); it.hasNext();) {
        if (!allowed.match(it.next().captured()).hasMatch())
            abort();
    }
    (void)utils::plain_tooltip(text);
    return 0;
}
