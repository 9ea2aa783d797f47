// Fuzzes the style sheet preprocessor: @constants blocks, var() references between
// constants and in rules, color-mix() and "transparent", as it runs on a window's
// sheets followed by the branding's custom rules.
#include "styling/parser.h"

#include <QtCore/QtGlobal>
#include <QtGui/QColor>

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The input is UTF-8 text; a NUL byte, when there is one, ends the window's sheets and
// starts the custom rules, which are processed once alone and once after the sheets.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The preprocessor warns through Qt about every reference it cannot resolve:
    // here that is nearly every input.
    fuzz::silence_qt_messages();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int cut = bytes.indexOf('\0');
    const QString sheets = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString custom = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));

    for (const QString& text : {QString(sheets + QLatin1Char('\n') + custom), custom}) {
        styling::parser parser;
        const QString result = parser.process(text);
        if (result.size() > styling::parser::max_expanded_length)
            abort();
        if (parser.error() == styling::parser::error_type::too_large && !result.isEmpty())
            abort();
    }
    // The steps on their own.
    styling::parser steps;
    steps.parse_constants(sheets);
    (void)steps.parse_color_mix(steps.replace_variables(custom));
    return 0;
}
