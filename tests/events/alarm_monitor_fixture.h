// What the alarm monitor's tests share: a test server whose clock time.json fixes,
// alarm monitor records in the user settings, events made relative to the
// server's clock, and a screen on a manual clock whose players never read a stream.
#pragma once

#include "common/alarm_monitor.h"
#include "core/utils/manual_clock.h"
#include "db/events/event.h"
#include "events/VAlarmMonitor.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QStringList>

class QLabel;
class VGridPlayer;

namespace alarmtest {

// The fixed server clock (at UTC+3) of the main server.
constexpr int server_offset_s = 10800;
extern const char* const server_time_text;

// Cameras 1 to 12 of the main server (1 "Вход главный", 3 "Служебный ВХОД", the
// others "Камера N"); subjects 100 "Тревога" (every camera) and
// 101 "Дым" (cameras 1 and 2); user "op" / "p" with the server's own event stream.
// b: camera 1 and subject 100.
struct servers {
    testsupport::temp_dir dir_a;
    testsupport::temp_dir dir_b;
    testsupport::test_server a;
    testsupport::test_server b;
    QString b_ident;

    // Isolates the user folders, records sounds instead of playing them, starts both
    // servers and signs in to a as the main server.
    bool start(QString& error);
    bool add_b(QString& error);
};

// A monitor record: id, grid side, display time, queue lifetime, filters.
common::alarm_monitor monitor(int id, int side = 2, int display_time = 10, int valid_time = 60,
                              const common::alarm_monitor::filter_list& filters = {});
common::alarm_monitor::event_filter filter(int subject, uint camera, bool enabled, int priority);
// Stores the records as the user's monitors and delivers the notice.
void store_monitors(const QList<common::alarm_monitor>& monitors);

// An event of the main server lag_s seconds behind its clock.
db::events::event_ptr alarm_event(quint64 id, uint camera, int subject = 100, int lag_s = 0);

// A screen on its own manual clock whose players start idle threads.
struct screen {
    utils::manual_clock clock;
    VAlarmMonitor monitor{nullptr, &clock};

    explicit screen(const common::alarm_monitor& config, bool shown = true);
    // Advances the clock by whole seconds, a tick at a time, delivering posted events.
    void advance_s(int seconds);
    // The camera number of each slot (0: free).
    QList<uint> cameras() const;
    VGridPlayer* player(int slot) const;
    // The header text of a slot's event overlay; empty without one.
    QString overlay_text(int slot) const;
    qint64 sum_of_buckets();
    // The queue label reads the sum of the buckets, and is hidden at 0.
    bool label_follows_queue();
};

// The warnings of the journal category written since the mark.
QStringList warnings_since(qint64 mark, int category);

// Sounds the replaced desktop calls were asked to play.
QStringList& played_sounds();
void record_sounds();

} // namespace alarmtest
