// What the server and registry tests share: test servers over fixture folders the
// tests write, the users they sign in as, and the request log read by path.
#pragma once

#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <memory>

namespace db {
class servers;
}

namespace settings {
class account;
class manager;
class server;
}

namespace dbtest {

// The users of every fixture folder: "op" (cameras with their devices), "dev"
// (device mode: the devices come apart), "newbie" (must change the password) and
// "fixed" (must change it, and the change is refused with fixed_refusal, padded
// with spaces in the fixture).
extern const QString op_password;
extern const QString dev_password;
extern const QString newbie_password;
extern const QString fixed_password;
extern const QString fixed_refusal;

// The fixture files of one folder; an empty member leaves its file out.
struct fixture {
    QJsonArray cameras;
    QJsonArray devices;
    QJsonArray unavailable; // {"CameraID", "Status"} entries
    QJsonObject analytics_modules;
    QJsonObject time{{QStringLiteral("TimeOffset"), 10800}};
};

// n cameras numbered from 1, named "Камера N".
QJsonArray numbered_cameras(int n);
// {"CameraID": id, "Status": 0} for each id.
QJsonArray unavailable_entries(const QList<int>& ids);

// A test server over a folder of its own.
class server_over_fixture
{
public:
    // Writes the folder and starts the server; false with error_text() set.
    bool start(const fixture& files);
    testsupport::test_server& server() { return running; }
    QString address() const { return running.address(); }
    QString host_port() const { return running.host_port(); }
    QString error_text() const { return error.isEmpty() ? running.error_text() : error; }

    // The paths of the requests logged so far.
    QStringList paths();
    // How many requests went to the path (any letter case).
    int count(const QString& path);

private:
    testsupport::temp_dir dir;
    testsupport::test_server running;
    QString error;
};

// A loopback address ("http://127.0.0.1:P") where nothing listens.
QString silent_address();

// A settings manager over a fresh folder whose current account is the given one.
class settings_place
{
public:
    explicit settings_place(const settings::account& current);
    ~settings_place();

    // Stores the main server's name and the saved servers of the current account.
    void set_saved(const QString& name, const QList<settings::server>& servers);
    QList<settings::server> saved() const;
    QByteArray file_bytes() const;

    testsupport::temp_dir dir;
    std::unique_ptr<settings::manager> manager;
    bool loaded = false;
};

// "op" with its password (or the given one) on the address.
settings::account op_account(const QString& address, const QString& password = op_password);
// Adds a server signed in as "op"; its ident goes to ident. A failure is logged.
bool add_op(db::servers& registry, const QString& name, const QString& address, QString* ident = nullptr);

} // namespace dbtest
