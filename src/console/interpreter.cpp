#include "console/interpreter.h"

#include "console/console_handler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>

namespace console {

namespace {

const QString tag_parse = QStringLiteral("parse");
const QString tag_process = QStringLiteral("process");
const QString tag_execute = QStringLiteral("execute");

command leaf(int handler, int id, QList<int> arguments = {}, QList<int> optional = {})
{
    command c;
    c.handler = handler;
    c.id = id;
    c.arguments = std::move(arguments);
    c.optional_arguments = std::move(optional);
    return c;
}

command group(QMap<QString, command> children)
{
    command c;
    c.subcommands = std::move(children);
    return c;
}

QMap<QString, command> build_tree()
{
    using namespace handler_type;
    const int str = argument_type::string;
    return {
        {QStringLiteral("exit"), leaf(logs_window, 1)},
        {QStringLiteral("quit"), leaf(invalid, 3)},
        {QStringLiteral("api"), group({{QStringLiteral("post"), leaf(server, 2, {str, str}, {argument_type::list})}})},
        {QStringLiteral("server"),
         group({{QStringLiteral("cloud"), group({{QStringLiteral("get"), leaf(server, 4, {str, str})},
                                                 {QStringLiteral("wipe"), leaf(server, 5, {str, str})}})}})},
        {QStringLiteral("sse"),
         group({{QStringLiteral("create"), leaf(sse, 6, {str, str})},
                {QStringLiteral("disable"), leaf(sse, 7, {str})},
                {QStringLiteral("enable"), leaf(sse, 8, {str})},
                {QStringLiteral("status"), leaf(sse, 9)},
                {QStringLiteral("switch"), group({{QStringLiteral("off"), leaf(sse, 10)}, {QStringLiteral("on"), leaf(sse, 11)}})}})},
    };
}

QString usage_text(int kind, bool optional)
{
    QString word;
    switch (kind) {
    case argument_type::list:
        word = QStringLiteral("<list>");
        break;
    case argument_type::number:
        word = QStringLiteral("<number>");
        break;
    case argument_type::string:
        word = QStringLiteral("<string>");
        break;
    default:
        return QString();
    }
    return optional ? QLatin1Char('[') + word + QLatin1Char(']') : word;
}

} // namespace

QString handler_type_name(int type)
{
    switch (type) {
    case handler_type::invalid:
        return QStringLiteral("invalid");
    case handler_type::logs_window:
        return QStringLiteral("logs_window");
    case handler_type::server:
        return QStringLiteral("server");
    case handler_type::sse:
        return QStringLiteral("sse");
    default:
        return QString();
    }
}

interpreter_exception::interpreter_exception(const QString& message)
    : text(message.toStdString())
{
}

const char* interpreter_exception::what() const noexcept
{
    return text.c_str();
}

interpreter* interpreter::instance()
{
    static interpreter* const the_interpreter = new interpreter;
    return the_interpreter;
}

interpreter::interpreter()
    : mixins::logging::writer(logs::category::console, QString())
    , commands(build_tree())
{
}

interpreter::~interpreter() = default;

void interpreter::register_handler(int type, mixins::console_handler* handler)
{
    if (handlers.contains(type)) {
        error(QStringLiteral("register_handler"), QStringLiteral("Handler for type %1 already registered!").arg(type));
        return;
    }
    handlers.insert(type, handler);
    info(QStringLiteral("register_handler"), QStringLiteral("Registered console handler for type %1").arg(type));
}

void interpreter::unregister_handler(int type, mixins::console_handler* handler)
{
    if (handlers.value(type) == handler)
        handlers.remove(type);
}

void interpreter::parse(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    info(tag_parse, QStringLiteral("Processing \"%1\" …").arg(trimmed));
    static const QRegularExpression syntax(QStringLiteral("^([\\w|\\.]+)(?:[ \\t]+(.*))?$"));
    const QRegularExpressionMatch match = syntax.match(trimmed);
    if (!match.hasMatch()) {
        error_lines(tag_parse, {QStringLiteral("Invalid command input"), trimmed});
        return;
    }
    const QStringList path = match.captured(1).toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    process(commands, path, match.captured(2), line);
}

void interpreter::process(const QMap<QString, command>& level, QStringList path, const QString& arguments,
                          const QString& line)
{
    if (path.isEmpty())
        return;
    const QString name = path.takeFirst();
    const auto found = level.constFind(name);
    if (found == level.constEnd()) {
        error_lines(tag_process, {QStringLiteral("Command not found"), name});
        return;
    }
    if (!path.isEmpty()) {
        process(found->subcommands, path, arguments, line);
        return;
    }
    if (found->id != 0) {
        execute(*found, arguments);
        return;
    }
    error_lines(tag_process,
                {QStringLiteral("Missing subcommand for %1, available: %2")
                     .arg(name, QStringList(found->subcommands.keys()).join(QStringLiteral(", "))),
                 name});
}

void interpreter::execute(const command& cmd, const QString& arguments)
{
    QVariantList values;
    try {
        values = parse_arguments(cmd, arguments);
    } catch (const interpreter_exception& e) {
        QStringList usage;
        for (int kind : cmd.arguments)
            usage << usage_text(kind, false);
        for (int kind : cmd.optional_arguments)
            usage << usage_text(kind, true);
        usage.removeAll(QString());
        error_lines(tag_execute,
                    {QString::fromStdString(e.what()), QStringLiteral("Expected: ") + usage.join(QLatin1Char(' '))});
        return;
    }
    if (cmd.handler != handler_type::invalid) {
        mixins::console_handler* handler = handlers.value(cmd.handler);
        if (!handler) {
            error(tag_execute, QStringLiteral("Missing command handler %1").arg(handler_type_name(cmd.handler)));
            return;
        }
        handler->handle_command(cmd, values, QString());
        return;
    }
    if (cmd.id == 3) {
        QCoreApplication::quit();
        return;
    }
    warning(tag_execute, QStringLiteral("Command not yet executable: ") + QString::number(cmd.id));
}

QVariantList interpreter::parse_arguments(const command& cmd, const QString& arguments)
{
    static const QRegularExpression token(
        QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"|'(?:[^'\\\\]|\\\\.)*'|[^\\s\\'\\\"]+"));
    static const QRegularExpression bare_quote(QStringLiteral("(?<!\\\\)[\\\"\\']"));
    static const QRegularExpression quote_escape(QStringLiteral("[\\\\](?=[\\'\\\"])"));
    QStringList tokens;
    QRegularExpressionMatchIterator it = token.globalMatch(arguments);
    while (it.hasNext()) {
        QString text = it.next().captured(0);
        text.remove(bare_quote);
        text.remove(quote_escape);
        tokens << text;
    }
    const int required = cmd.arguments.size();
    const int optional = cmd.optional_arguments.size();
    const int given = tokens.size();
    if (given < required)
        throw interpreter_exception(QStringLiteral("Missing arguments, expected %1, got %2").arg(required).arg(given));
    if (given > required + optional)
        throw interpreter_exception(
            QStringLiteral("Too much arguments, expected %1, got %2").arg(required + optional).arg(given));
    const QList<int> kinds = cmd.arguments + cmd.optional_arguments;
    QVariantList values;
    for (int i = 0; i < given; ++i) {
        const QString& t = tokens.at(i);
        switch (kinds.at(i)) {
        case argument_type::list: {
            QStringList parts = t.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            for (QString& part : parts)
                part = part.trimmed();
            values << parts;
            break;
        }
        case argument_type::number: {
            bool ok = false;
            const int n = t.toInt(&ok, 10);
            if (!ok)
                throw interpreter_exception(
                    QStringLiteral("Argument %1, \"%2\", has invalid type: expected number").arg(QString::number(i + 1), t));
            values << n;
            break;
        }
        case argument_type::string:
            values << t;
            break;
        default:
            throw interpreter_exception(QStringLiteral("Unhandled argument %1 type").arg(i + 1));
        }
    }
    return values;
}

} // namespace console
