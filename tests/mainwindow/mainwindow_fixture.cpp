#include "mainwindow_fixture.h"

#include "db/server.h"
#include "db/servers.h"
#include "support/test_support.h"

namespace mainwindowtest {

QStringList journal_texts(qint64 since, logs::message_level level)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(since, logs::category::core)) {
        if (r.level == level)
            out << r.lines.join(QLatin1Char('\n'));
    }
    return out;
}

void clear_registry()
{
    db::servers* registry = db::servers::instance();
    const QList<db::server*> servers = registry->list();
    for (int i = servers.size() - 1; i >= 0; --i)
        registry->remove(servers.at(i)->ident());
}

} // namespace mainwindowtest
