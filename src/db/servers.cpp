#include "db/servers.h"

#include <QtCore/QUuid>

namespace db {

servers* servers::instance()
{
    static servers* registry = new servers();
    return registry;
}

servers::servers()
    : writer(logs::category::servers, QString())
{
}

servers::~servers() = default;

bool servers::add(const QString& name, const QString& address, const QString& login, const QString& password,
                  QString& error, const server::progress_cbs::stage_cb& on_stage,
                  const server::progress_cbs::progress_cb& on_progress, int timeout_ms)
{
    const QString ident = kept.empty() ? QString() : QUuid::createUuid().toString();
    auto added = std::make_unique<server>(ident);
    if (!added->connect(address, login, password, error, on_stage, on_progress, timeout_ms))
        return false;
    added->set_name(name);
    info(QStringLiteral("add"), tr("Added server, ident \"%1\"").arg(ident));
    kept.push_back(std::move(added));
    return true;
}

server* servers::find(const QString& ident) const
{
    for (const auto& s : kept) {
        if (s->ident() == ident)
            return s.get();
    }
    return nullptr;
}

QList<server*> servers::list() const
{
    QList<server*> result;
    for (const auto& s : kept)
        result.append(s.get());
    return result;
}

void servers::remove(const QString& ident)
{
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if ((*it)->ident() == ident) {
            removed_servers.push_back(std::move(*it));
            kept.erase(it);
            return;
        }
    }
}

} // namespace db
