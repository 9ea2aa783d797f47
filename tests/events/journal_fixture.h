// What the journal's tests share: two test servers with cameras, event subjects
// and events of their own, and readers of what the journal asked them.
#pragma once

#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

namespace journaltest {

// "a": cameras 1 "Вход", 2 "Склад", 3 "-7"; subjects 100 "Тревога", 101 "Звонок",
// 102 "Дым", 215 "Закладка"; events 1 to 75 of subject 100 on cameras 1 and 2 in
// turn, a minute apart, the last one at `now` less a minute.
// "b": camera 1 "Ворота", subject 100, no events.
// Users of both: "op" / "p" (number 7, bookmarks, the server's own event stream)
// and "admin" / "a" (number 1, account administrator, bookmarks).
struct servers {
    testsupport::temp_dir dir_a;
    testsupport::temp_dir dir_b;
    testsupport::test_server a;
    testsupport::test_server b;
    QDateTime now;

    bool start(QString& error);
    // a as the main server, signed in as "op"; reloads the event subjects.
    bool add_a(QString& error);
    // b as a second server; its ident.
    QString add_b(QString& error);
    void remove_b();
    // Signs the server's client in as another user.
    static bool sign_in(const QString& ident, const QString& user, QString& error);
};

// The "/api/getEvents" requests the server logged.
QList<testsupport::logged_request> event_requests(testsupport::test_server& server);
// An event object as the servers send it.
QJsonObject event_object(quint64 id, int camera, int subject, qint64 time);
// Requests still queued for the event manager or on their way are answered, and
// their replies delivered (the manager relays each once more); false when the
// manager's threads did not finish within 10 s.
bool settle();
// The server's address without scheme, as the journal shows it.
QString host_of(const testsupport::test_server& server);

} // namespace journaltest
