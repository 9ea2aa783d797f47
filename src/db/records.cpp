#include "db/records.h"

#include "api/client.h"
#include "db/server.h"
#include "db/servers.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaMethod>

#include <map>
#include <deque>

namespace db {

namespace {

// "TS" as a JSON number or a numeric text.
unsigned long long record_key(const QJsonObject& record)
{
    const QJsonValue ts = record.value(QStringLiteral("TS"));
    if (ts.isString())
        return ts.toString().toULongLong();
    const double d = ts.toDouble();
    return d > 0 && d < 18446744073709551616.0 ? static_cast<unsigned long long>(d) : 0;
}

// The moment of a "TS" in the offset that like carries.
QDateTime moment(unsigned long long seconds, const QDateTime& like)
{
    QDateTime t = like;
    t.setSecsSinceEpoch(static_cast<qint64>(seconds));
    return t;
}

bool connect_timeline(QObject* widget, records* target)
{
    const QMetaObject* meta = widget->metaObject();
    const int signal = meta->indexOfSignal(
        QMetaObject::normalizedSignature("need_records(common::camera::ident,QDateTime,QDateTime)").constData());
    const int slot = meta->indexOfSlot(QMetaObject::normalizedSignature(
        "add_sorted_records(common::camera::ident,QMap<unsigned long long,QJsonObject>*,QDateTime,QDateTime)")
                                            .constData());
    if (signal < 0 || slot < 0)
        return false;
    const QMetaObject* own = target->metaObject();
    const QMetaMethod get = own->method(own->indexOfSlot(
        QMetaObject::normalizedSignature("getRecords(common::camera::ident,QDateTime,QDateTime)").constData()));
    const QMetaMethod got = own->method(own->indexOfSignal(QMetaObject::normalizedSignature(
        "onSortedRecordsGot(common::camera::ident,QMap<unsigned long long,QJsonObject>*,QDateTime,QDateTime)")
                                                               .constData()));
    QObject::connect(widget, meta->method(signal), target, get, Qt::QueuedConnection);
    QObject::connect(target, got, widget, meta->method(slot), Qt::QueuedConnection);
    return true;
}

} // namespace

GetRecordsTask::GetRecordsTask(common::camera::ident c, QDateTime f, QDateTime t)
    : camera(std::move(c))
    , from(std::move(f))
    , to(std::move(t))
{
    setAutoDelete(true);
}

void GetRecordsTask::run()
{
    qDebug() << "get records:" << from << " - " << to;
    std::map<unsigned long long, QJsonObject> merged;
    db::server* server = db::servers::instance()->find(camera.server);
    std::deque<std::pair<QDateTime, QDateTime>> ranges{{from, to}};
    int requests = 0;
    while (server && !ranges.empty() && requests < max_requests) {
        const auto [low, high] = ranges.front();
        ranges.pop_front();
        const QJsonArray answer = server->api()->GetRecords(static_cast<int>(camera.id), low, high);
        ++requests;
        qDebug() << "records:" << answer;
        int fresh = 0;
        unsigned long long earliest = ~0ULL;
        unsigned long long latest = 0;
        for (const QJsonValue& value : answer) {
            const QJsonObject record = value.toObject();
            const unsigned long long key = record_key(record);
            earliest = qMin(earliest, key);
            latest = qMax(latest, key);
            fresh += merged.count(key) ? 0 : 1;
            merged[key] = record;
        }
        // A full answer may leave records out on either side of what it holds.
        if (answer.size() < api::client::max_records_per_answer || fresh == 0)
            continue;
        const QDateTime first = moment(earliest, low);
        const QDateTime last = moment(latest, high);
        if (low < first)
            ranges.emplace_back(low, first);
        if (last < high)
            ranges.emplace_back(last, high);
    }
    if (merged.empty())
        return;
    QJsonArray result;
    for (const auto& entry : merged)
        result.append(entry.second);
    emit recordsReady(camera, result, from, to);
}

records* records::instance()
{
    static records* const the_records = new records;
    return the_records;
}

void records::connect_widget(QObject* widget)
{
    records* target = instance();
    if (widget && (widget->inherits("VTimeline") || widget->inherits("VPlayerTimeline")))
        connect_timeline(widget, target);
}

records::records()
{
    setMaxThreadCount(max_threads);
    common::camera::register_meta_types();
    register_sorted_objects();
}

records::~records()
{
    clear();
    waitForDone();
}

records::camera_entry* records::find_entry(const common::camera::ident& camera) const
{
    for (const auto& entry : entries) {
        if (entry->camera == camera)
            return entry.get();
    }
    return nullptr;
}

const records::camera_entry* records::entry_of(const common::camera::ident& camera) const
{
    return find_entry(camera);
}

void records::start_task(const common::camera::ident& camera, const QDateTime& from, const QDateTime& to)
{
    auto* task = new GetRecordsTask(camera, from, to);
    connect(task, &GetRecordsTask::recordsReady, this, &records::onRecordsReady);
    start(task, 0);
}

void records::getRecords(common::camera::ident camera, QDateTime from, QDateTime to)
{
    if (camera.id == 0)
        return;
    camera_entry* entry = find_entry(camera);
    if (!entry) {
        entries.push_back(std::make_unique<camera_entry>());
        entry = entries.back().get();
        entry->camera = camera;
        emit onSortedRecordsGot(camera, entry->records.get(), from, to);
        start_task(camera, from, to);
        return;
    }
    if (entry->from.isNull() || entry->to.isNull()) {
        // No answer with records yet: the whole range, never one without a start.
        start_task(camera, from, to);
    } else {
        if (from < entry->from)
            start_task(camera, from, entry->from);
        if (entry->to < to)
            start_task(camera, entry->to, to);
    }
    emit onSortedRecordsGot(camera, entry->records.get(), from, to);
}

void records::onRecordsReady(common::camera::ident camera, QJsonArray answer, QDateTime from, QDateTime to)
{
    camera_entry* entry = find_entry(camera);
    if (!entry) {
        entries.push_back(std::make_unique<camera_entry>());
        entry = entries.back().get();
        entry->camera = camera;
    }
    for (const QJsonValue& value : answer) {
        const QJsonObject record = value.toObject();
        entry->records->insert(record_key(record), record);
    }
    entry->from = from;
    entry->to = to;
}

} // namespace db
