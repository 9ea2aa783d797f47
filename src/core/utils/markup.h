// Texts from servers and peers put into rich text: a few inline tags kept, the rest
// shown as written, so that no text costs a window more than its length to lay out.
#pragma once

#include <QtCore/QString>

namespace utils {

// text as an HTML fragment in which only <b>, <i>, <u>, <br> and <a href="http(s)://…">
// (with their closing tags) stay markup; every other "<", ">" and "&" is escaped,
// except entity references ("&amp;", "&#171;"). A kind of tag opens at most once at
// a time (an inner <b> in a <b> is shown as written), tags left open are closed at
// the end and a stray closing tag is shown as written, so the fragment nests at most
// four deep and cannot reach into the text around it. Linear in the text's length.
QString inline_markup(const QString& text);

// text for a tooltip or a tooltip role, shown as written: Qt takes a tooltip that
// looks like HTML as HTML, and a server's name may hold "<table>".
QString plain_tooltip(const QString& text);

} // namespace utils
