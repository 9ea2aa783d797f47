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
    // Why process() gave an empty text.
    enum class error_type {
        none,
        too_large, // the expansion would pass max_expanded_length
    };

    // Longest path of constants that a value is resolved through; a reference
    // below it stays as written.
    static constexpr int max_depth = 32;
    // Characters that the resolved constants and the output may hold together.
    // A text that expands beyond (constants doubling one another, many
    // references to a long value) gives an empty result and too_large.
    static constexpr int max_expanded_length = 4 * 1024 * 1024;

    virtual ~parser() = default;

    // The plain style sheet: constants known everywhere in the text, their
    // blocks removed, references replaced, colour mixes computed, trimmed.
    // Empty, with error() too_large and a Qt warning, when the text expands
    // beyond max_expanded_length.
    QString process(QString text);
    // What went wrong in the last process() call.
    error_type error() const { return last_error; }

    // Fills the constants from the text's blocks and resolves the references
    // between them depth first. A reference back to a constant being resolved
    // (a cycle), or one deeper than max_depth, stays as written; the constants
    // left holding such references are named in one Qt warning.
    void parse_constants(QString text);
    // The text with every known reference replaced by its value (one level).
    QString replace_variables(QString text);
    // The text with every valid colour mix replaced by an rgba() colour.
    QString parse_color_mix(QString text);

    // Premultiplied-alpha interpolation in sRGB; percent is the first colour's weight.
    static QColor mix(const QColor& first, double percent, const QColor& second);

protected:
    // Constant name -> value text; emptied by every process() call.
    QMap<QString, QString> variables;

private:
    struct resolution;
    // Resolves one constant at the given depth (1 for a constant resolved on
    // its own); false once the expansion has passed its limit.
    bool resolve(const QString& name, int depth, resolution& state);
    void set_too_large();

    // Characters the expansion may still produce in this process() call.
    qint64 room = max_expanded_length;
    error_type last_error = error_type::none;
};

} // namespace styling
