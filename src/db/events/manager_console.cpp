// db::events::manager: the console's "sse" commands.
#include "db/events/manager.h"

#include "console/command.h"
#include "db/events/manager_local.h"
#include "db/events/sse_connection.h"
#include "db/server.h"
#include "db/servers.h"

namespace db::events {

void manager::print(const QStringList& lines, bool is_error)
{
    print_console_command_results(lines, is_error);
}

bool manager::handle_command(const console::command& command, const QList<QVariant>& arguments, const QString& text)
{
    const auto server_argument = [&](QString& typed) {
        typed = arguments.value(0).toString();
        return typed == QLatin1String("main") ? QString() : typed;
    };
    const auto find_connection = [&](const QString& typed, const QString& ident) {
        const auto connection = connections.value(ident);
        if (!connection)
            print({QStringLiteral("Server \"%1\" not found").arg(typed)}, true);
        return connection;
    };
    switch (command.id) {
    case 6: {
        QString typed;
        const QString ident = server_argument(typed);
        const auto connection = find_connection(typed, ident);
        if (!connection)
            return false;
        const time_rules rules{{0, [ident](const QVariant& value) -> QVariant {
                                    if (value.isNull())
                                        return value;
                                    const db::server* server = find_server(ident);
                                    if (!server)
                                        return QVariant();
                                    return to_server_time(server, value.toDateTime());
                                }}};
        connection->parse_sse(console_command_process_string(arguments.value(1).toString(), rules));
        return true;
    }
    case 7:
    case 8: {
        QString typed;
        const QString ident = server_argument(typed);
        const auto connection = find_connection(typed, ident);
        if (!connection)
            return false;
        const bool enable = command.id == 8;
        const QString word = enable ? QStringLiteral("enabled") : QStringLiteral("disabled");
        if (connection->allowed == enable) {
            print({QStringLiteral("Server \"%1\" already %2").arg(typed, word)});
            return true;
        }
        connection->allowed = enable;
        if (enable) {
            queue_reconnect(connection->server());
        } else {
            connection->disconnect();
            if (connection->handlers.status)
                connection->handlers.status(connection->server(), false);
            if (connection->handlers.closed)
                connection->handlers.closed(connection->server());
        }
        print({QStringLiteral("Server \"%1\" %2").arg(typed, word)});
        return true;
    }
    case 9: {
        QStringList lines{QStringLiteral("SSE functionality is %1")
                              .arg(sse_flag ? QStringLiteral("available") : QStringLiteral("not available")),
                          QStringLiteral("Servers:")};
        for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
            lines << QStringLiteral("  Server \"%1\":").arg(it.key().isEmpty() ? QStringLiteral("main") : it.key());
            const auto rows = it.value()->status_info();
            int longest = 0;
            for (const auto& row : rows)
                longest = qMax(longest, row.first.size());
            const int width = (longest + 3) / 2 * 2;
            for (const auto& row : rows)
                lines << QStringLiteral("    %1%2").arg(QString(row.first + QLatin1Char(':')).leftJustified(width),
                                                        row.second.toString());
        }
        print(lines);
        return true;
    }
    case 10:
        sse_flag = false;
        emit sse_allowed(false);
        print({QStringLiteral("SSE reported as turned %1").arg(QStringLiteral("off"))});
        return true;
    case 11: {
        for (const auto& connection : connections) {
            if (!connection->node.isEmpty())
                sse_flag = true;
        }
        emit sse_allowed(true);
        print({QStringLiteral("SSE reported as turned %1").arg(QStringLiteral("on"))});
        return true;
    }
    default:
        unhandled_console_command(text);
        return false;
    }
}

} // namespace db::events
