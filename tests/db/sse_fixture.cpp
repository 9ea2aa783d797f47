#include "sse_fixture.h"

#include "core/logs/record.h"
#include "support/test_support.h"

namespace ssetest {

void recorder::attach(db::events::sse_connection& connection)
{
    connection.handlers.closed = [this](const QString&) { calls << QStringLiteral("closed"); };
    connection.handlers.data = [this](const QString&, db::events::event_ptr e) {
        calls << QStringLiteral("data %1").arg(e->id);
        events << e;
    };
    connection.handlers.error = [this](const QString&, int code) { calls << QStringLiteral("error %1").arg(code); };
    connection.handlers.status = [this](const QString&, bool up) {
        calls << (up ? QStringLiteral("status true") : QStringLiteral("status false"));
    };
}

QList<quint64> recorder::ids() const
{
    QList<quint64> result;
    for (const auto& e : events)
        result << e->id;
    return result;
}

QStringList journal_since(qint64 mark, int category)
{
    QStringList texts;
    for (const logs::record& r : testsupport::journal_records_since(mark, category))
        texts << r.source + QStringLiteral(" | ") + r.function + QStringLiteral(" | ") + r.lines.join(QStringLiteral(" | "));
    return texts;
}

bool holds(const QStringList& texts, const QString& needle)
{
    for (const QString& t : texts) {
        if (t.contains(needle))
            return true;
    }
    return false;
}

} // namespace ssetest
