// How reply values are read as flags.
#pragma once

class QJsonValue;

namespace api {

// The value read as an integer, true when not 0: a JSON number 1 is true; a
// boolean, a text or an absent value is false.
bool integer_flag(const QJsonValue& value);

// A boolean counts with its value; a number is true when not 0; a text, trimmed,
// is true unless it is empty, "0" or "false" (any letter case); anything else is false.
bool loose_flag(const QJsonValue& value);

} // namespace api
