// Turns a style sheet written in our dialect (@constants blocks, var(),
// color-mix() in sRGB, the colour word "transparent") into a plain Qt style sheet.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>

class QColor;

namespace styling {

class parser
{
public:
    virtual ~parser() = default;

    // The plain style sheet: constants known everywhere in the text, their
    // blocks removed, references replaced, colour mixes computed, trimmed.
    QString process(QString text);

    // Fills the constants from the text's blocks and resolves references
    // between them in at most max_passes passes.
    void parse_constants(QString text);
    // The text with every known reference replaced by its value (one level).
    QString replace_variables(QString text);
    // The text with every valid colour mix replaced by an rgba() colour.
    QString parse_color_mix(QString text);

    // Premultiplied-alpha interpolation in sRGB; percent is the first colour's weight.
    static QColor mix(const QColor& first, double percent, const QColor& second);

    static constexpr int max_passes = 10;

protected:
    // Constant name -> value text; emptied by every process() call.
    QMap<QString, QString> variables;
};

} // namespace styling
