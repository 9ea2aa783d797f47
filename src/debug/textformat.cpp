#include "debug/textformat.h"

#include "core/utils/constants.h"
#include "core/utils/text_format.h"
#include "debug/record_text.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

namespace logs {

namespace {

QString format_tr(const char* text)
{
    return QCoreApplication::translate("logs", text);
}

constexpr int semi_bold = 600;

QTextCharFormat coloured(const char* colour)
{
    QTextCharFormat format;
    format.setForeground(QColor(QLatin1String(colour)));
    return format;
}

QTextCharFormat badge_format()
{
    QTextCharFormat format;
    format.setForeground(QColor(Qt::white));
    format.setBackground(QColor(QStringLiteral("#00bb77")));
    format.setProperty(QTextFormat::FontWeight, semi_bold);
    return format;
}

QTextCharFormat number_format()
{
    QTextCharFormat format;
    format.setProperty(QTextFormat::FontWeight, semi_bold);
    return format;
}

QMap<int, QTextCharFormat> level_formats()
{
    QMap<int, QTextCharFormat> formats;
    const QMap<int, QColor>& colours = level_colors();
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        QTextCharFormat format;
        format.setForeground(it.value());
        formats.insert(it.key(), format);
    }
    return formats;
}

bool is_critical(const logs::record& r)
{
    return r.level == message_level::critical;
}

// The text as the details pane shows it, and whether it was recognised as JSON.
struct detected_text {
    QString text;
    bool json = false;
};

detected_text detect(const QString& message)
{
    if (message.startsWith(QLatin1Char('[')) || message.startsWith(QLatin1Char('{'))) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && !document.isNull())
            return {QString::fromUtf8(document.toJson(QJsonDocument::Indented)), true};
    }
    return {message, false};
}

// Line feeds stay block breaks; anything else that would break a block is a blank.
QString with_line_feeds_only(const QString& text)
{
    QStringList pieces = text.split(QLatin1Char('\n'));
    for (QString& piece : pieces)
        piece = one_block_text(piece);
    return pieces.join(QLatin1Char('\n'));
}

} // namespace

textformat::textformat()
    : badge(badge_format())
    , function_name(coloured("#95dfdf"))
    , rule(coloured("#aaaaaa"))
    , number(number_format())
    , decoration(coloured("#aaaaaa"))
    , source(coloured("#dfdf95"))
    , repeat(coloured("#ffa500"))
    , time(coloured("#0795df"))
    , levels(level_formats())
{
}

textformat::~textformat() = default;

QTextCharFormat textformat::level_format(message_level level) const
{
    return levels.value(static_cast<int>(level));
}

QTextCharFormat textformat::critical() const
{
    return level_format(message_level::critical);
}

void textformat::render_header(QTextCursor& cursor, const logs::record& r) const
{
    const bool critical_record = is_critical(r);
    const QString blank(QLatin1Char(' '));
    cursor.insertText(record_time_text(r.first_time, true, true), critical_record ? critical() : time);
    cursor.insertText(blank, text);
    cursor.insertText(record_level_text(r), level_format(r.level));
    cursor.insertText(blank, text);
    cursor.insertText(one_block_text(QLatin1Char('<') + source_text(r.category, r.source) + QStringLiteral(">:")),
                      critical_record ? critical() : source);
}

void textformat::render_record(QTextCursor& cursor, const logs::record& r, const tag_maker& make_tag) const
{
    const QTextCharFormat body = is_critical(r) ? critical() : text;
    // One message line, cut to what a view line can lay out at once.
    const auto insert_line = [&](const QString& prefix, const QString& line) {
        if (line.size() <= max_shown_line) {
            cursor.insertText(prefix + one_block_text(line), body);
            return;
        }
        cursor.insertText(prefix + one_block_text(line.left(max_shown_line)), body);
        cursor.insertText(QStringLiteral(" … [строка обрезана: показано %L1 из %L2 символов]")
                              .arg(max_shown_line)
                              .arg(line.size()),
                          decoration);
    };
    const auto tag_block = [&] {
        if (make_tag)
            cursor.block().setUserData(make_tag(r.id));
    };

    if (r.lines.size() <= 1) {
        tag_block();
        render_header(cursor, r);
        insert_line(QStringLiteral(" "), r.lines.value(0));
        if (r.repeats != 0)
            cursor.insertText(QStringLiteral(" — ") + format_tr("repeated %1 times").arg(r.repeats), repeat);
        return;
    }

    tag_block();
    render_header(cursor, r);
    if (r.repeats != 0) {
        cursor.insertText(QStringLiteral(" -- %1").arg(format_tr("Multiline, ")), decoration);
        cursor.insertText(format_tr("repeated %1 times").arg(r.repeats), repeat);
        cursor.insertText(QStringLiteral(" --:"), decoration);
    } else {
        cursor.insertText(QStringLiteral(" -- %1 --:").arg(format_tr("Multiline")), decoration);
    }
    cursor.insertBlock();
    const int last = r.lines.size() - 1;
    for (int i = 0; i <= last; ++i) {
        tag_block();
        const QString prefix = i == last ? QStringLiteral("└─") : QStringLiteral("├─");
        insert_line(prefix + QLatin1Char(' '), r.lines.at(i));
        if (i != last)
            cursor.insertBlock();
    }
}

void textformat::render_record_info(QTextCursor& cursor, const logs::record& r) const
{
    QTextBlockFormat indented;
    indented.setLeftMargin(indent);
    QTextBlockFormat deeply_indented;
    deeply_indented.setLeftMargin(deep_indent);

    cursor.insertText(format_tr("Record %1, ").arg(r.id), is_critical(r) ? critical() : text);
    cursor.insertText(record_time_text(r.first_time, true, false), time);
    const QString memory = r.memory != 0
                               ? utils::size_text(static_cast<quint64>(r.memory), utils::size_units(), true)
                               : format_tr("memory size not yet calculated");
    cursor.insertText(QLatin1Char(' ') + memory, text);

    cursor.insertBlock(indented);
    QString level;
    try {
        level = level_name(r.level);
    } catch (const std::invalid_argument&) {
        level = QString::number(static_cast<int>(r.level));
    }
    cursor.insertText(level, level_format(r.level));
    cursor.insertBlock();

    if (r.repeats != 0) {
        cursor.insertText(format_tr("Repeated %1 times").arg(r.repeats), repeat);
        cursor.insertBlock();
    }

    cursor.insertText(format_tr("From "), text);
    cursor.insertText(one_block_text(source_text(r.category, r.source)), source);
    cursor.insertBlock();

    if (!r.function.isEmpty()) {
        cursor.insertText(format_tr("From function "), text);
        cursor.insertText(one_block_text(r.function), function_name);
        cursor.insertBlock();
    }

    const QStringList messages =
        test_flag(r.flags, flag::json) ? QStringList{r.lines.join(QLatin1Char('\n'))} : r.lines;
    const bool several = messages.size() > 1;

    cursor.setBlockFormat(QTextBlockFormat());
    cursor.insertText(several ? format_tr("Messages (%1):").arg(messages.size()) : format_tr("Message:"), text);
    cursor.insertBlock();

    for (int i = 0; i < messages.size(); ++i) {
        const QString& message = messages.at(i);
        cursor.setBlockFormat(indented);
        if (several) {
            cursor.insertText(QStringLiteral("%1:").arg(i + 1), number);
            cursor.insertBlock(deeply_indented);
        }
        const detected_text shown = detect(message);
        if (shown.json) {
            cursor.insertText(format_tr("Detected: "), text);
            cursor.insertText(QStringLiteral(" %1 ").arg(QStringLiteral("JSON")), badge);
            cursor.insertBlock(several ? deeply_indented : indented);
        }
        const int first = cursor.block().blockNumber();
        cursor.insertText(with_line_feeds_only(shown.text), text);
        const int end = cursor.block().blockNumber();
        const int state = shown.json ? state_json : state_message;
        QTextBlock block = cursor.document()->findBlockByNumber(first);
        if (first == end) {
            block.setUserState(state);
        } else {
            for (; block.isValid() && block.blockNumber() < end; block = block.next())
                block.setUserState(state);
        }
        cursor.insertBlock();
    }

    cursor.setBlockFormat(QTextBlockFormat());
    cursor.insertText(QString(rule_length, QChar(0x2500)), rule);
    cursor.insertBlock();
}

} // namespace logs
