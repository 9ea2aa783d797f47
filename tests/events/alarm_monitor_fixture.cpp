#include "alarm_monitor_fixture.h"

#include "../grid/recorded_opens.h"
#include "core/logs/record.h"
#include "core/utils/desktop.h"
#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "events/VAlarmMonitorPanel.h"
#include "grid/VEventInfoOverlay.h"
#include "grid/VGridPlayer.h"
#include "grid/VGridView.h"
#include "settings/manager.h"
#include "settings/user_settings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QLabel>

namespace alarmtest {

const char* const server_time_text = "2024-05-06 10:00:00";

namespace {

QByteArray users_json()
{
    const QJsonObject settings{{"EventSourceAddress", "self"}};
    return QJsonDocument(QJsonArray{QJsonObject{{"Login", "op"}, {"Password", "p"}, {"UserID", 7}, {"Settings", settings}}})
        .toJson();
}

QByteArray time_json()
{
    return QJsonDocument(QJsonObject{{"TimeOffset", server_offset_s}, {"ServerTime", server_time_text}}).toJson();
}

} // namespace

bool servers::start(QString& error)
{
    testsupport::isolate_user_folders();
    record_sounds();
    QJsonArray cameras;
    QJsonArray all;
    for (int id = 1; id <= 12; ++id) {
        const QString name = id == 1   ? QStringLiteral("Вход главный")
                             : id == 3 ? QStringLiteral("Служебный ВХОД")
                                       : QStringLiteral("Камера %1").arg(id);
        cameras.append(QJsonObject{{"CameraID", id}, {"Name", name}});
        all.append(id);
    }
    const QJsonArray subjects{QJsonObject{{"ID", 100}, {"Name", "Тревога"}, {"CameraIDs", all}},
                              QJsonObject{{"ID", 101}, {"Name", "Дым"}, {"CameraIDs", QJsonArray{1, 2}}}};
    const bool written = dir_a.write("users.json", users_json())
                         && dir_a.write("cameras.json", QJsonDocument(cameras).toJson())
                         && dir_a.write("event_subjects.json", QJsonDocument(subjects).toJson())
                         && dir_a.write("time.json", time_json()) && dir_b.write("users.json", users_json())
                         && dir_b.write("cameras.json", R"([{"CameraID": 1, "Name": "Ворота"}])")
                         && dir_b.write("event_subjects.json", R"([{"ID": 100, "Name": "Тревога", "CameraIDs": [1]}])");
    if (!written) {
        error = QStringLiteral("fixtures not written");
        return false;
    }
    if (!a.start(dir_a.path()) || !b.start(dir_b.path())) {
        error = a.error_text() + b.error_text();
        return false;
    }
    if (!db::servers::instance()->add(QString(), a.address(), QStringLiteral("op"), QStringLiteral("p"), error, {}, {},
                                      5000))
        return false;
    db::events::manager::instance()->reload_event_subjects();
    settings::manager* settings = settings::manager::instance();
    settings->set_current_account(settings::account(a.address(), QStringLiteral("op"), QString()));
    return true;
}

bool servers::add_b(QString& error)
{
    db::servers* registry = db::servers::instance();
    if (!registry->add(QStringLiteral("Beta"), b.address(), QStringLiteral("op"), QStringLiteral("p"), error, {}, {},
                       5000))
        return false;
    for (db::server* server : registry->list())
        if (!server->ident().isEmpty())
            b_ident = server->ident();
    return !b_ident.isEmpty();
}

common::alarm_monitor monitor(int id, int side, int display_time, int valid_time,
                              const common::alarm_monitor::filter_list& filters)
{
    common::alarm_monitor m;
    m.id = id;
    m.name = QStringLiteral("Экран %1").arg(id);
    m.grid_side = side;
    m.display_time = display_time;
    m.valid_time = valid_time;
    m.filter = filters;
    return m;
}

common::alarm_monitor::event_filter filter(int subject, uint camera, bool enabled, int priority)
{
    common::alarm_monitor::event_filter f;
    f.subject = subject;
    f.camera = common::camera::ident(QString(), camera);
    f.enabled = enabled;
    f.priority = priority;
    return f;
}

void store_monitors(const QList<common::alarm_monitor>& monitors)
{
    settings::manager* settings = settings::manager::instance();
    settings::user_settings user = settings->user_settings();
    user.alarm_monitors = monitors;
    settings->set_user_settings(settings->current_account(), user);
    QCoreApplication::processEvents();
}

db::events::event_ptr alarm_event(quint64 id, uint camera, int subject, int lag_s)
{
    auto e = std::make_shared<db::events::event>();
    e->id = id;
    e->camera = common::camera::ident(QString(), camera);
    e->subject_id = subject;
    e->subject_name = QStringLiteral("Событие %1").arg(id);
    e->time = db::servers::instance()->server_time(QString()).addSecs(-lag_s).toLocalTime();
    return e;
}

screen::screen(const common::alarm_monitor& config, bool shown)
{
    monitor.grid()->set_player_thread_factory(
        [](const common::camera::ident& camera, QLabel*) { return new grid_test::idle_thread(camera); });
    monitor.resize(1000, 700);
    monitor.set_alarm_monitor(config);
    if (shown)
        monitor.show();
}

void screen::advance_s(int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        clock.advance(1000);
        QCoreApplication::processEvents();
    }
}

QList<uint> screen::cameras() const
{
    QList<uint> out;
    for (const common::view::cell& cell : monitor.shown_view().cells)
        out.append(cell.camera.id);
    return out;
}

VGridPlayer* screen::player(int slot) const
{
    return qobject_cast<VGridPlayer*>(monitor.grid()->widget_at_slot(uint(slot)));
}

QString screen::overlay_text(int slot) const
{
    VGridPlayer* cell = player(slot);
    if (!cell || !cell->event_info())
        return QString();
    auto* top = cell->event_info()->findChild<QLabel*>(QStringLiteral("top"));
    return top ? top->text() : QString();
}

qint64 screen::sum_of_buckets()
{
    qint64 sum = 0;
    for (int size : monitor.bucket_sizes())
        sum += size;
    return sum;
}

bool screen::label_follows_queue()
{
    const qint64 sum = sum_of_buckets();
    QLabel* label = monitor.panel()->queue_label();
    if (sum == 0)
        return label->isHidden();
    return !label->isHidden() && label->text() == QStringLiteral("Событий в очереди: %1").arg(sum);
}

QStringList warnings_since(qint64 mark, int category)
{
    QStringList out;
    for (const logs::record& r : testsupport::journal_records_since(mark, category))
        if (r.level == logs::message_level::warning)
            out << r.lines.join(QLatin1Char('\n'));
    return out;
}

QStringList& played_sounds()
{
    static QStringList sounds;
    return sounds;
}

void record_sounds()
{
    utils::desktop_calls calls;
    calls.open_url = [](const QUrl&) { return true; };
    calls.show_in_folder = [](const QString&) { return true; };
    calls.play_sound = [](const QString& path) { played_sounds().append(path); };
    utils::set_desktop_calls(calls);
}

} // namespace alarmtest
