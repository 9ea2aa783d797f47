#include "journal_fixture.h"

#include "db/events/manager.h"
#include "db/server.h"
#include "db/servers.h"
#include "api/client.h"
#include "support/test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUrl>

namespace journaltest {

namespace {

QByteArray users_json()
{
    const QJsonObject op_settings{{"EventSourceAddress", "self"}, {"IsArchiveBookmarksUseEnabled", 1},
                                  {"IsAccountUserAdmin", 0}};
    const QJsonObject admin_settings{{"EventSourceAddress", ""}, {"IsArchiveBookmarksUseEnabled", 1},
                                     {"IsAccountUserAdmin", 1}};
    const QJsonArray users{
        QJsonObject{{"Login", "op"}, {"Password", "p"}, {"UserID", 7}, {"Settings", op_settings}},
        QJsonObject{{"Login", "admin"}, {"Password", "a"}, {"UserID", 1}, {"Settings", admin_settings}}};
    return QJsonDocument(users).toJson();
}

} // namespace

QJsonObject event_object(quint64 id, int camera, int subject, qint64 time)
{
    return QJsonObject{{"ID", double(id)},       {"CameraID", camera}, {"EventSubjectID", subject},
                       {"CTS", double(time)},    {"Time", double(time)}, {"Name", QStringLiteral("Событие %1").arg(id)}};
}

bool servers::start(QString& error)
{
    now = QDateTime::currentDateTime();
    const qint64 last = now.toSecsSinceEpoch() - 60;
    QJsonArray events;
    for (quint64 id = 1; id <= 75; ++id)
        events.append(event_object(id, id % 2 ? 1 : 2, 100, last - qint64(75 - id) * 60));
    const bool written =
        dir_a.write("users.json", users_json())
        && dir_a.write("cameras.json",
                       R"([{"CameraID": 1, "Name": "Вход"}, {"CameraID": 2, "Name": "Склад"},
                           {"CameraID": 3, "Name": "-7"}])")
        && dir_a.write("event_subjects.json",
                       R"([{"ID": 100, "Name": "Тревога", "CameraIDs": [1, 2, 3]},
                           {"ID": 101, "Name": "Звонок", "CameraIDs": [1]},
                           {"ID": 102, "Name": "Дым", "CameraIDs": [2]},
                           {"ID": 215, "Name": "Закладка", "CameraIDs": [1, 2, 3]}])")
        && dir_a.write("events.json", QJsonDocument(events).toJson()) && dir_b.write("users.json", users_json())
        && dir_b.write("cameras.json", R"([{"CameraID": 1, "Name": "Ворота"}])")
        && dir_b.write("event_subjects.json", R"([{"ID": 100, "Name": "Тревога", "CameraIDs": [1]}])");
    if (!written) {
        error = QStringLiteral("fixtures not written");
        return false;
    }
    if (!a.start(dir_a.path())) {
        error = a.error_text();
        return false;
    }
    if (!b.start(dir_b.path())) {
        error = b.error_text();
        return false;
    }
    return true;
}

bool servers::add_a(QString& error)
{
    if (!db::servers::instance()->add(QString(), a.address(), QStringLiteral("op"), QStringLiteral("p"), error, {}, {},
                                      5000))
        return false;
    db::events::manager::instance()->reload_event_subjects();
    return true;
}

QString servers::add_b(QString& error)
{
    auto* registry = db::servers::instance();
    if (!registry->add(QStringLiteral("Beta"), b.address(), QStringLiteral("op"), QStringLiteral("p"), error, {}, {},
                       5000))
        return QString();
    db::events::manager::instance()->reload_event_subjects();
    for (db::server* server : registry->list())
        if (server->ident() != QString() && server->api()->getServerAddress(false) == host_of(b))
            return server->ident();
    error = QStringLiteral("second server not found");
    return QString();
}

void servers::remove_b()
{
    auto* registry = db::servers::instance();
    for (db::server* server : registry->list())
        if (!server->ident().isEmpty()) {
            registry->remove(server->ident());
            break;
        }
}

bool servers::sign_in(const QString& ident, const QString& user, QString& error)
{
    db::server* server = db::servers::instance()->find(ident);
    return server && server->api()->login(user, user == QLatin1String("op") ? "p" : "a", error);
}

QList<testsupport::logged_request> event_requests(testsupport::test_server& server)
{
    QList<testsupport::logged_request> out;
    for (const testsupport::logged_request& request : server.requests())
        if (request.path.compare(QLatin1String("/api/getEvents"), Qt::CaseInsensitive) == 0)
            out.append(request);
    return out;
}

bool settle()
{
    QCoreApplication::sendPostedEvents();
    const bool done = db::events::manager::instance()->waitForDone(testsupport::event_deadline_ms);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    return done;
}

QString host_of(const testsupport::test_server& server)
{
    return server.base_url().authority();
}

} // namespace journaltest
