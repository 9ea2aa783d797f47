#include "styling/parser.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QVector>
#include <QtGui/QColor>

#include <functional>

namespace styling {

namespace {

// The dialect's expressions, compiled once.
struct patterns {
    // A constants block (removed from the output); group 1: its body.
    const QRegularExpression block{QStringLiteral("@constants\\s*\\{([^}]*)\\}")};
    // One definition in a body; group 1: name, group 2: value.
    const QRegularExpression definition{QStringLiteral("([\\w-]+)\\s*:\\s*([^;]+);")};
    // One reference; group 1: the name.
    const QRegularExpression reference{QStringLiteral("var\\s*\\(\\s*([\\w-]+)\\s*\\)")};
    // One colour mix; groups: first colour, percentage, second colour.
    const QRegularExpression color_mix{QStringLiteral(
        "color-mix\\s*\\(\\s*in\\s+srgb\\s*,\\s*([^\\s]+)\\s+(\\d+(?:\\.\\d+)?)%\\s*,\\s*([^\\)]+)\\)")};
};

const patterns& dialect()
{
    static const patterns compiled;
    return compiled;
}

QList<QRegularExpressionMatch> all_matches(const QRegularExpression& pattern, const QString& text)
{
    QList<QRegularExpressionMatch> result;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        result.append(it.next());
    return result;
}

// What to do with one match.
enum class action {
    keep,    // leave it as written
    replace, // put the given text in its place
    stop,    // give up the whole replacement
};

using decision = std::function<action(const QRegularExpressionMatch& match, QString& replacement)>;

// Replaces the matches of `text` as `decide` says, asking from the last match to
// the first (the order in which warnings appear). The pieces are joined once at
// the end, so the work is linear in the text and the result however many matches
// there are. False, with the text unchanged, when the result would hold more than
// `limit` characters or `decide` stops.
bool replace_matches(QString& text, const QList<QRegularExpressionMatch>& matches, qint64 limit,
                     const decision& decide)
{
    if (matches.isEmpty())
        return text.size() <= limit;

    QVector<QString> pieces; // from the end of the text backwards
    pieces.reserve(matches.size() * 2 + 1);
    qint64 length = 0;
    const auto add = [&](QString piece) {
        length += piece.size();
        pieces.append(std::move(piece));
        return length <= limit;
    };
    int end = text.size();
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        if (!add(text.mid(it->capturedEnd(), end - it->capturedEnd())))
            return false;
        QString replacement;
        switch (decide(*it, replacement)) {
        case action::stop:
            return false;
        case action::keep:
            replacement = it->captured(0);
            break;
        case action::replace:
            break;
        }
        if (!add(std::move(replacement)))
            return false;
        end = it->capturedStart();
    }
    if (!add(text.left(end)))
        return false;

    QString result;
    result.reserve(static_cast<int>(length));
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it)
        result += *it;
    text = std::move(result);
    return true;
}

void warn_undefined(const QString& name)
{
    qWarning() << "replace_variables" << "Variable" << name << " not defined";
}

QColor read_color(const QString& text)
{
    if (text == QLatin1String("transparent")) {
        QColor color(QStringLiteral("#00000000"));
        color.setAlpha(0);
        return color;
    }
    QColor color;
    color.setNamedColor(text);
    return color;
}

} // namespace

// Where each constant stands while parse_constants resolves them.
struct parser::resolution {
    enum class state : char { pending, resolving, resolved };
    QHash<QString, state> states;

    state of(const QString& name) const { return states.value(name, state::pending); }
};

QString parser::process(QString text)
{
    variables.clear();
    room = max_expanded_length;
    last_error = error_type::none;

    parse_constants(text);
    if (last_error != error_type::none)
        return {};
    QString plain = text;
    plain.remove(dialect().block);
    plain = replace_variables(plain);
    if (last_error != error_type::none)
        return {};
    plain = parse_color_mix(plain);
    if (last_error != error_type::none)
        return {};
    return plain.trimmed();
}

void parser::parse_constants(QString text)
{
    for (const auto& block : all_matches(dialect().block, text)) {
        const QString body = block.captured(1);
        for (const auto& definition : all_matches(dialect().definition, body))
            variables.insert(definition.captured(1).trimmed(), definition.captured(2).trimmed());
    }

    resolution state;
    const QStringList names = variables.keys();
    for (const QString& name : names) {
        if (state.of(name) == resolution::state::pending && !resolve(name, 1, state)) {
            set_too_large();
            return;
        }
    }

    // A reference to a known constant is left only by a cycle or by a path
    // deeper than max_depth.
    const auto holds_known_reference = [this](const QString& value) {
        for (const auto& reference : all_matches(dialect().reference, value)) {
            if (variables.contains(reference.captured(1)))
                return true;
        }
        return false;
    };
    QStringList unresolved;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (holds_known_reference(it.value()))
            unresolved.append(QStringLiteral("%1: %2").arg(it.key(), it.value()));
    }
    if (unresolved.isEmpty())
        return;
    qWarning() << "parse_constants"
               << QStringLiteral("Circular dependency (recursion) detected or nesting depth exceeded "
                                 "(max: %1) for variables: %2")
                      .arg(max_depth)
                      .arg(unresolved.join(QStringLiteral(", ")));
}

bool parser::resolve(const QString& name, int depth, resolution& state)
{
    using status = resolution::state;
    state.states.insert(name, status::resolving);
    QString value = variables.value(name);
    const auto decide = [&](const QRegularExpressionMatch& match, QString& replacement) {
        const QString referenced = match.captured(1);
        if (!variables.contains(referenced)) {
            warn_undefined(referenced);
            return action::keep;
        }
        switch (state.of(referenced)) {
        case status::resolving: // a cycle: the reference stays
            return action::keep;
        case status::pending:
            if (depth >= max_depth)
                return action::keep;
            if (!resolve(referenced, depth + 1, state))
                return action::stop;
            break;
        case status::resolved:
            break;
        }
        replacement = variables.value(referenced);
        return action::replace;
    };
    if (!replace_matches(value, all_matches(dialect().reference, value), room, decide) || value.size() > room)
        return false;
    room -= value.size();
    variables[name] = value;
    state.states.insert(name, status::resolved);
    return true;
}

void parser::set_too_large()
{
    if (last_error == error_type::too_large)
        return;
    last_error = error_type::too_large;
    qWarning() << "process" << QStringLiteral("Expanded text exceeds %1 characters: left out").arg(max_expanded_length);
}

QString parser::replace_variables(QString text)
{
    const auto decide = [this](const QRegularExpressionMatch& match, QString& replacement) {
        const QString name = match.captured(1);
        const auto found = variables.constFind(name);
        if (found == variables.cend()) {
            warn_undefined(name);
            return action::keep;
        }
        replacement = found.value();
        return action::replace;
    };
    if (!replace_matches(text, all_matches(dialect().reference, text), room, decide)) {
        set_too_large();
        return {};
    }
    room -= text.size();
    return text;
}

QString parser::parse_color_mix(QString text)
{
    const auto decide = [](const QRegularExpressionMatch& match, QString& replacement) {
        const QString first_text = match.captured(1).trimmed();
        const QString second_text = match.captured(3).trimmed();
        const double percent = match.captured(2).toDouble();
        const QColor first = read_color(first_text);
        const QColor second = read_color(second_text);
        if (!first.isValid() || !second.isValid()) {
            qWarning() << "parse_color_mix" << "Invalid colors in color-mix():" << first_text << "or" << second_text;
            return action::keep;
        }
        const QColor mixed = mix(first, percent, second);
        replacement = QStringLiteral("rgba(%1, %2, %3, %4)")
                          .arg(mixed.red())
                          .arg(mixed.green())
                          .arg(mixed.blue())
                          .arg(QString::number(mixed.alphaF(), 'f', 3));
        return action::replace;
    };
    // An rgba() colour is never longer than the mix it replaces.
    if (!replace_matches(text, all_matches(dialect().color_mix, text), max_expanded_length, decide)) {
        set_too_large();
        return {};
    }
    return text;
}

QColor parser::mix(const QColor& first, double percent, const QColor& second)
{
    const double w1 = percent / 100.0;
    const double w2 = 1.0 - w1;
    const double a1 = first.alphaF();
    const double a2 = second.alphaF();
    const double alpha = a1 * w1 + a2 * w2;

    double red = 0;
    double green = 0;
    double blue = 0;
    if (alpha > 0) {
        red = (first.redF() * a1 * w1 + second.redF() * a2 * w2) / alpha;
        green = (first.greenF() * a1 * w1 + second.greenF() * a2 * w2) / alpha;
        blue = (first.blueF() * a1 * w1 + second.blueF() * a2 * w2) / alpha;
    }
    const auto clamp = [](double value) { return qBound(0.0, value, 1.0); };
    return QColor::fromRgbF(clamp(red), clamp(green), clamp(blue), clamp(alpha));
}

} // namespace styling
