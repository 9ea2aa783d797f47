// Decoding of application/x-www-form-urlencoded bodies, keeping the items' order.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testserver {

// Name and value of one form item, decoded to UTF-8 bytes.
using form_pair = std::pair<std::string, std::string>;
using form_pairs = std::vector<form_pair>;

// Decodes "%XX" escapes; "+" becomes a space when plus_is_space. A "%" that is not
// followed by two hex digits is kept as it stands.
std::string percent_decode(std::string_view text, bool plus_is_space);

// Splits a form body into its items in order: "a=1&b=&c" gives (a, 1), (b, ""), (c, "").
// Empty items ("&&") are skipped; repeated names are all kept.
form_pairs decode_form(std::string_view body);

// ASCII letters in lower case (paths of the API match in any case).
std::string lower_ascii(std::string text);

// Value of the first item with this name, or nullptr.
const std::string* form_value(const form_pairs& pairs, std::string_view name);

} // namespace testserver
