#include "content_fixture.h"

#include "db/servers.h"
#include "settings/debug_settings.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"
#include "sidenav/sidenav_proxy.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtTest/QtTest>

namespace contenttest {

namespace {

const QString login = QStringLiteral("demo");
const QString server_address = QStringLiteral("127.0.0.1:1");

} // namespace

QJsonObject grid_view(int id, const QString& name, int width, int height, const QList<int>& cameras,
                      const QJsonArray& spans, int view_type)
{
    QJsonArray cells;
    for (int camera : cameras)
        cells.append(QJsonObject{{"id", camera}, {"guid", ""}});
    while (cells.size() < width * height)
        cells.append(QJsonObject{{"id", 0}, {"guid", ""}});
    return QJsonObject{{"type", 2},
                       {"id", id},
                       {"name", name},
                       {"view_type", view_type},
                       {"count", width * height},
                       {"bounds", ""},
                       {"cameras", cells},
                       {"grid", QJsonObject{{"width", width}, {"height", height}, {"spans", spans}}}};
}

QJsonObject map_view(int id, const QString& name, const QString& bounds)
{
    return QJsonObject{{"type", 2},   {"id", id},          {"name", name},  {"view_type", 2},
                       {"count", 1}, {"bounds", bounds}, {"cameras", QJsonArray()}};
}

QJsonObject folder(const QString& name, const QJsonArray& children)
{
    return QJsonObject{{"type", 1}, {"name", name}, {"childs", children}};
}

QJsonObject views_section(const QJsonArray& priv, const QJsonArray& pub, const tag& selected)
{
    return QJsonObject{{"priv", priv},
                       {"pub", pub},
                       {"selected", QJsonObject{{"type", sidenav_model::node_tag_to_string(selected.type)},
                                                {"ident", qint64(selected.id)}}},
                       {"templates", QJsonArray()}};
}

bool server_fixture::start(const QMap<QString, QByteArray>& files, bool admin)
{
    const QDir shared(QStringLiteral(VELUNAR_TEST_DATA_DIR));
    for (const QString& name : shared.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(shared.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || !dir.write(name, file.readAll())) {
            error = QStringLiteral("cannot copy %1").arg(name);
            return false;
        }
    }
    // No server copy of views unless the test gives one.
    QMap<QString, QByteArray> own = files;
    if (!own.contains(QStringLiteral("presets.json")))
        own.insert(QStringLiteral("presets.json"), QByteArrayLiteral("{}"));
    for (auto it = own.constBegin(); it != own.constEnd(); ++it) {
        if (!dir.write(it.key(), it.value())) {
            error = QStringLiteral("cannot write %1").arg(it.key());
            return false;
        }
    }
    if (!server.start(dir.path())) {
        error = server.error_text();
        return false;
    }
    return add_server(QString(), admin);
}

bool server_fixture::add_server(const QString& name, bool admin)
{
    const QString user = admin ? QStringLiteral("admin") : QStringLiteral("op");
    const QString password = admin ? QStringLiteral("admin-pass") : QStringLiteral("p&ss w+rd%");
    return db::servers::instance()->add(name, server.address(), user, password, error, {}, {}, 5000);
}

namespace {

settings::manager::locations locations_in(const testsupport::temp_dir& dir)
{
    settings::manager::locations where;
    where.app_dir = dir.file(QStringLiteral("app"));
    where.config_dir = dir.file(QStringLiteral("config"));
    where.config_dirs = QStringList{where.config_dir};
    return where;
}

} // namespace

bool account_settings::reload()
{
    manager.reset();
    manager = std::make_unique<settings::manager>(locations_in(dir));
    if (!manager->load(settings::load_callbacks()))
        return false;
    manager->set_current_account(settings::account(server_address, login, QString()));
    // The debug settings are not written to a file here: set as at the first load.
    settings::debug_settings debug = manager->debug_settings();
    debug.views.enable_server_views = server_views;
    manager->set_debug_settings(debug);
    return true;
}

bool account_settings::load(const QJsonObject& sections, bool server_views)
{
    this->server_views = server_views;
    const QJsonObject account{{"login", login}, {"password", ""}, {"server", server_address}};
    QJsonObject element = sections;
    element.insert("account", account);
    const QJsonObject user{{"version", 3},
                           {"identity", ""},
                           {"current", account},
                           {"accounts", QJsonArray{element}}};
    const settings::manager::locations where = locations_in(dir);
    QDir().mkpath(where.app_dir);
    QDir().mkpath(where.config_dir);
    QFile file(QDir(where.config_dir).filePath(QStringLiteral("velunar.user.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(user).toJson()) < 0)
        return false;
    file.close();
    manager = std::make_unique<settings::manager>(where);
    if (!manager->load(settings::load_callbacks()))
        return false;
    manager->set_current_account(settings::account(server_address, login, QString()));
    settings::debug_settings debug = manager->debug_settings();
    debug.views.enable_server_views = server_views;
    manager->set_debug_settings(debug);
    return manager->debug_settings().views.enable_server_views == server_views;
}

QJsonObject account_settings::stored() const
{
    QFile file(manager->user_file_path());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object().value("accounts").toArray().at(0).toObject();
}

tag account_settings::stored_selection() const
{
    const QJsonObject chosen = stored().value("views").toObject().value("selected").toObject();
    return tag(sidenav_model::node_tag_from_string(chosen.value("type").toString()),
               quint32(chosen.value("ident").toVariant().toLongLong()));
}

MainWindow::environment environment_of(settings::manager* manager, utils::clock* clock)
{
    MainWindow::environment env;
    env.settings = manager;
    env.clock = clock;
    return env;
}

QModelIndex proxy_index(MainWindow& window, const tag& t)
{
    return window.proxy()->mapFromSource(window.model()->index_of(t));
}

QList<testsupport::logged_request> requests_to(testsupport::test_server& server, const QString& path)
{
    QList<testsupport::logged_request> out;
    for (const testsupport::logged_request& r : server.requests()) {
        if (r.path.compare(path, Qt::CaseInsensitive) == 0)
            out.append(r);
    }
    return out;
}

} // namespace contenttest
