// The registry of each signed-in server's maps and plans. It only stores and
// logs: every change is returned to the caller and written to the journal.
#pragma once

#include "core/mixins/logging/writer.h"
#include "storage/schema.h"
#include "storage/entry_change.h"
#include "storage/map_info.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMutex>

namespace storage {

class controller : public mixins::logging::writer
{
public:
    struct server_entry {
        QString name;
        QMap<entry_key, map_info> maps;
        QMap<entry_key, common::schema> schemas;
    };

    // The process-wide controller, created on first use.
    static controller* instance();

    // A separate controller without servers; the program uses instance().
    controller();
    ~controller() override;

    // A second add of the same name is logged and changes nothing.
    void add_server(const QString& name);
    // Records of servers not added are skipped with a warning. Without replace a
    // stored map never changes; with it a differing record is overwritten.
    QList<entry_change> add_maps(const QList<map_info>& maps, bool replace);
    // As add_maps, but plans of unknown servers are skipped silently.
    QList<entry_change> add_schemas(const QList<common::schema>& schemas, bool replace);
    // A default record (key of kind none) when the server or the map is unknown.
    map_info get_map(const entry_key& key) const;
    // A default record (id 0) when the server or the plan is unknown.
    common::schema get_schema(const entry_key& key) const;
    // One debug record: the number of changes, then each change's text.
    void process_changes(const QList<entry_change>& changes) const;

private:
    // The record under key, or a default one with a warning.
    template <typename Record>
    Record lookup(const entry_key& key, QMap<entry_key, Record> server_entry::*records, const QString& function,
                  const QString& not_found) const;

    mutable QMutex mutex;
    QMap<QString, server_entry> servers;
};

} // namespace storage
