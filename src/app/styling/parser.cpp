#include "app/styling/parser.h"

#include <QtCore/QDebug>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtGui/QColor>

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

QString parser::process(QString text)
{
    variables.clear();
    parse_constants(text);
    QString plain = text;
    plain.remove(dialect().block);
    plain = replace_variables(plain);
    plain = parse_color_mix(plain);
    return plain.trimmed();
}

void parser::parse_constants(QString text)
{
    for (const auto& block : all_matches(dialect().block, text)) {
        const QString body = block.captured(1);
        for (const auto& definition : all_matches(dialect().definition, body))
            variables.insert(definition.captured(1).trimmed(), definition.captured(2).trimmed());
    }

    bool changed = true;
    for (int pass = 0; pass < max_passes && changed; ++pass) {
        changed = false;
        for (auto it = variables.begin(); it != variables.end(); ++it) {
            if (!it.value().contains(dialect().reference))
                continue;
            const QString resolved = replace_variables(it.value());
            if (resolved != it.value()) {
                it.value() = resolved;
                changed = true;
            }
        }
    }
    if (!changed)
        return;

    QStringList unresolved;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (it.value().contains(dialect().reference))
            unresolved.append(QStringLiteral("%1: %2").arg(it.key(), it.value()));
    }
    qWarning() << "parse_constants"
               << QStringLiteral("Circular dependency (recursion) detected or nesting depth exceeded "
                                 "(max: %1) for variables: %2")
                      .arg(max_passes)
                      .arg(unresolved.join(QStringLiteral(", ")));
}

QString parser::replace_variables(QString text)
{
    const auto matches = all_matches(dialect().reference, text);
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const QString name = it->captured(1);
        const auto found = variables.constFind(name);
        if (found == variables.cend()) {
            qWarning() << "replace_variables" << "Variable" << name << " not defined";
            continue;
        }
        text.replace(it->capturedStart(), it->capturedLength(), found.value());
    }
    return text;
}

QString parser::parse_color_mix(QString text)
{
    const auto matches = all_matches(dialect().color_mix, text);
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const QString first_text = it->captured(1).trimmed();
        const QString second_text = it->captured(3).trimmed();
        const double percent = it->captured(2).toDouble();
        const QColor first = read_color(first_text);
        const QColor second = read_color(second_text);
        if (!first.isValid() || !second.isValid()) {
            qWarning() << "parse_color_mix" << "Invalid colors in color-mix():" << first_text << "or" << second_text;
            continue;
        }
        const QColor mixed = mix(first, percent, second);
        const QString rgba = QStringLiteral("rgba(%1, %2, %3, %4)")
                                 .arg(mixed.red())
                                 .arg(mixed.green())
                                 .arg(mixed.blue())
                                 .arg(QString::number(mixed.alphaF(), 'f', 3));
        text.replace(it->capturedStart(), it->capturedLength(), rgba);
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
