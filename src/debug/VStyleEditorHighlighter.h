// Colours style sheet text in the style editor: selectors, braces, property names
// and values.
#pragma once

#include "debug/rules_highlighter.h"

namespace debug {

class VStyleEditorHighlighter : public rules_highlighter
{
    Q_OBJECT

public:
    explicit VStyleEditorHighlighter(QTextDocument* document);
};

} // namespace debug
