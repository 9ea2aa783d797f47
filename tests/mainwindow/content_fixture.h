// What the tests of the tree's content share: a test server over the shared test
// data with files of the test's own, its main server signed in as "admin" or "op",
// and an account's settings whose user file holds the views, maps and alarm
// screens given.
#pragma once

#include "mainwindow/MainWindow.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>

#include <memory>

namespace settings {
class manager;
}

namespace contenttest {

using node_tag = sidenav_model::node_tag;
using tag = sidenav_model::tag_compound;

// A saved grid view in the client's own form: cameras (0: an empty cell) on a grid,
// with merged spans; view type 2 stores a map in the views' list.
QJsonObject grid_view(int id, const QString& name, int width, int height, const QList<int>& cameras = {},
                      const QJsonArray& spans = {}, int view_type = 1);
// A saved map.
QJsonObject map_view(int id, const QString& name, const QString& bounds = QString());
QJsonObject folder(const QString& name, const QJsonArray& children);
// The "views" section: private and common views, the selected element, no templates.
QJsonObject views_section(const QJsonArray& priv, const QJsonArray& pub = {}, const tag& selected = tag());

struct server_fixture {
    testsupport::temp_dir dir;
    testsupport::test_server server;

    // Starts over the shared test data and the given files (name to content;
    // without "presets.json" the server holds no views); then signs the registry's
    // main server in.
    bool start(const QMap<QString, QByteArray>& files, bool admin = true);
    // Adds a further server of this test server's data under the name (the
    // registry gives it its ident).
    bool add_server(const QString& name, bool admin = true);
    QString error;
};

struct account_settings {
    testsupport::temp_dir dir;
    std::unique_ptr<settings::manager> manager;
    bool server_views = true;

    // The account "demo" of the main server: its user file holds the sections given
    // ("views", "maps", "alarm_monitors", ...); server views on or off.
    bool load(const QJsonObject& sections, bool server_views = true);
    // The next start: a fresh manager over the same folder, the account signed in
    // again as the login window does.
    bool reload();
    // The account's element of the user file as it stands now.
    QJsonObject stored() const;
    // Its "views"/"selected" as the user file holds it now.
    tag stored_selection() const;
};

// The settings and a clock that runs no timer by itself.
MainWindow::environment environment_of(settings::manager* manager, utils::clock* clock = nullptr);
QModelIndex proxy_index(MainWindow& window, const tag& t);
// The requests of the log to the path, in order.
QList<testsupport::logged_request> requests_to(testsupport::test_server& server, const QString& path);

} // namespace contenttest
