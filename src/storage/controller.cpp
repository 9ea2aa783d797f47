#include "storage/controller.h"

#include <QtCore/QMutexLocker>

namespace storage {

namespace {

QString server_text(const QString& server)
{
    return server.isEmpty() ? QStringLiteral("main") : server;
}

} // namespace

controller* controller::instance()
{
    static controller the_controller;
    return &the_controller;
}

controller::controller()
    : writer(logs::category::storage, QString())
{
}

controller::~controller() = default;

void controller::add_server(const QString& name)
{
    const QString function = QStringLiteral("add_server");
    QMutexLocker locker(&mutex);
    if (servers.contains(name)) {
        warning(function, QStringLiteral("Server \"%1\" already added").arg(server_text(name)));
        return;
    }
    server_entry entry;
    entry.name = name;
    servers.insert(name, entry);
    info(function, QStringLiteral("Added server \"%1\"").arg(server_text(name)));
}

QList<entry_change> controller::add_maps(const QList<map_info>& maps, bool replace)
{
    const QString function = QStringLiteral("add_maps");
    debug(function, QStringLiteral("Adding %1 maps %2 replacement")
                        .arg(maps.size())
                        .arg(replace ? QStringLiteral("with") : QStringLiteral("without")));
    QList<entry_change> changes;
    {
        QMutexLocker locker(&mutex);
        for (const map_info& map : maps) {
            const auto entry = servers.find(map.key.server);
            if (entry == servers.end()) {
                warning(function, QStringLiteral("Server \"%1\" not found").arg(server_text(map.key.server)));
                continue;
            }
            const auto stored = entry->maps.find(map.key);
            if (stored == entry->maps.end()) {
                entry->maps.insert(map.key, map);
                changes.append({entry_change::added, map.key});
            } else if (replace && *stored != map) {
                *stored = map;
                changes.append({entry_change::edited, map.key});
                debug(function, QStringLiteral("Replaced map \"%1\"").arg(map.key.to_display_string()));
            }
        }
    }
    process_changes(changes);
    return changes;
}

QList<entry_change> controller::add_schemas(const QList<common::schema>& schemas, bool replace)
{
    QList<entry_change> changes;
    {
        QMutexLocker locker(&mutex);
        for (const common::schema& schema : schemas) {
            const auto entry = servers.find(schema.server);
            if (entry == servers.end())
                continue;
            const entry_key key = schema.key();
            const auto stored = entry->schemas.find(key);
            if (stored == entry->schemas.end()) {
                entry->schemas.insert(key, schema);
                changes.append({entry_change::added, key});
            } else if (replace && *stored != schema) {
                *stored = schema;
                changes.append({entry_change::edited, key});
            }
        }
    }
    process_changes(changes);
    return changes;
}

template <typename Record>
Record controller::lookup(const entry_key& key, QMap<entry_key, Record> server_entry::*records,
                          const QString& function, const QString& not_found) const
{
    QMutexLocker locker(&mutex);
    const auto entry = servers.constFind(key.server);
    if (entry == servers.constEnd()) {
        warning(function, QStringLiteral("Server \"%1\" not found").arg(server_text(key.server)));
        return {};
    }
    const QMap<entry_key, Record>& stored = (*entry).*records;
    const auto found = stored.constFind(key);
    if (found == stored.constEnd()) {
        warning(function, not_found.arg(key.to_display_string()));
        return {};
    }
    return *found;
}

map_info controller::get_map(const entry_key& key) const
{
    return lookup(key, &server_entry::maps, QStringLiteral("get_map"), QStringLiteral("Map \"%1\" not found"));
}

common::schema controller::get_schema(const entry_key& key) const
{
    return lookup(key, &server_entry::schemas, QStringLiteral("get_schema"),
                  QStringLiteral("Schema \"%1\" not found"));
}

void controller::process_changes(const QList<entry_change>& changes) const
{
    QStringList lines{QStringLiteral("Detected %1 changes").arg(changes.size())};
    for (const entry_change& change : changes)
        lines << change.description();
    debug_lines(QStringLiteral("process_changes"), lines);
}

} // namespace storage
