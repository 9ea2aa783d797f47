// Colours the JSON of an API event in the event-stream inspector.
#pragma once

#include "debug/rules_highlighter.h"

class VEventsDebugJSONHighlighter : public debug::rules_highlighter
{
    Q_OBJECT

public:
    explicit VEventsDebugJSONHighlighter(QTextDocument* document);
};
