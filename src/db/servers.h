// The process-wide registry of the servers the client is signed in to, in order
// of addition: the first one (empty ident) is the main server. GUI thread only.
#pragma once

#include "app/mixins/logging/writer.h"
#include "db/server.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <memory>
#include <vector>

namespace db {

class servers : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    static servers* instance();

    // Connects and keeps one server. False (the reason in error) keeps nothing.
    bool add(const QString& name, const QString& address, const QString& login, const QString& password,
             QString& error, const server::progress_cbs::stage_cb& on_stage,
             const server::progress_cbs::progress_cb& on_progress, int timeout_ms);
    // The first server with the ident; null when none. "" is the main server.
    server* find(const QString& ident) const;
    QList<server*> list() const;
    // Takes the first server with the ident out of the list; nothing for an unknown
    // ident. The server object stays alive: other threads may still hold it.
    void remove(const QString& ident);

    servers();
    ~servers() override;

private:
    std::vector<std::unique_ptr<server>> kept;
    std::vector<std::unique_ptr<server>> removed_servers; // out of the list, still alive
};

} // namespace db
