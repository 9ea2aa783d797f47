// The recorded intervals of cameras' archives for the timelines: one map per
// camera for the life of the process, handed to a timeline at once by pointer and
// filled in the background by GetRecordsTask on a pool of 10 threads. GUI thread,
// apart from the tasks' run.
#pragma once

#include "common/camera/ident.h"
#include "db/sorted_objects.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>

#include <memory>

namespace db {

// Fetches one range of a camera's records. An answer full to the server's limit
// is followed by requests for the range before its earliest and after its latest
// "TS", until no more new records come or max_requests were made; the merge is
// delivered once.
class GetRecordsTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    static constexpr int max_requests = 100;

    GetRecordsTask(common::camera::ident camera, QDateTime from, QDateTime to);
    void run() override;

    common::camera::ident camera;
    QDateTime from;
    QDateTime to;

signals:
    void recordsReady(common::camera::ident camera, QJsonArray records, QDateTime from, QDateTime to);
};

class records : public QThreadPool
{
    Q_OBJECT

public:
    struct camera_entry {
        common::camera::ident camera;
        QDateTime from; // the range of the last answer with records; null until then
        QDateTime to;
        std::unique_ptr<sorted_objects> records = std::make_unique<sorted_objects>(); // by "TS"
    };

    static constexpr int max_threads = 10;

    // The process-wide object, created on the first call.
    static records* instance();
    // Connects a timeline ("VTimeline" or "VPlayerTimeline", by class name) through
    // its need_records signal and add_sorted_records slot, both queued; any other
    // widget gets nothing. Creates the object on the first call.
    static void connect_widget(QObject* widget);

    records();
    ~records() override;

    // The camera's entry, or null (tests).
    const camera_entry* entry_of(const common::camera::ident& camera) const;

public slots:
    void getRecords(common::camera::ident camera, QDateTime from, QDateTime to);
    void onRecordsReady(common::camera::ident camera, QJsonArray records, QDateTime from, QDateTime to);

signals:
    void onSortedRecordsGot(common::camera::ident camera, QMap<unsigned long long,QJsonObject>* p_sorted_records,
                            QDateTime from, QDateTime to);
    void onRecordsGot(common::camera::ident camera, QJsonArray records, QDateTime from, QDateTime to);
    void stateMessage(QString message);

private:
    camera_entry* find_entry(const common::camera::ident& camera) const;
    void start_task(const common::camera::ident& camera, const QDateTime& from, const QDateTime& to);

    std::vector<std::unique_ptr<camera_entry>> entries;
};

} // namespace db
