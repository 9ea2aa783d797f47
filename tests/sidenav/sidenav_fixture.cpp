#include "sidenav_fixture.h"

#include "db/server.h"
#include "db/servers.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace sidenavtest {

void set_everywhere(QJsonObject& object, const QString& key, const QJsonValue& value)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == key) {
            it.value() = value;
        } else if (it.value().isObject()) {
            QJsonObject inner = it.value().toObject();
            set_everywhere(inner, key, value);
            it.value() = inner;
        }
    }
}

namespace {

std::unique_ptr<settings::manager> load(const testsupport::temp_dir& dir)
{
    settings::manager::locations where;
    where.app_dir = dir.file(QStringLiteral("app"));
    where.config_dir = dir.file(QStringLiteral("config"));
    where.config_dirs = QStringList{where.config_dir};
    QDir().mkpath(where.app_dir);
    QDir().mkpath(where.config_dir);
    auto m = std::make_unique<settings::manager>(where);
    if (!m->load(settings::load_callbacks()))
        return nullptr;
    return m;
}

} // namespace

bool main_server::start()
{
    QFile users(QStringLiteral(VELUNAR_TEST_DATA_DIR "/users.json"));
    if (!users.open(QIODevice::ReadOnly) || !m_data.write(QStringLiteral("users.json"), users.readAll())) {
        m_error = QStringLiteral("no users.json");
        return false;
    }
    if (!m_server.start(m_data.path())) {
        m_error = m_server.error_text();
        return false;
    }
    return true;
}

bool main_server::sign_in(bool admin)
{
    if (m_admin == int(admin))
        return true;
    db::servers* registry = db::servers::instance();
    for (db::server* s : registry->list())
        registry->remove(s->ident());
    m_admin = -1;
    const QString login = admin ? QStringLiteral("admin") : QStringLiteral("op");
    const QString password = admin ? QStringLiteral("admin-pass") : QStringLiteral("p&ss w+rd%");
    if (!registry->add(QString(), m_server.address(), login, password, m_error, {}, {}, 5000))
        return false;
    m_admin = int(admin);
    return true;
}

std::unique_ptr<settings::manager> make_settings(const testsupport::temp_dir& dir, bool monitoring_hidden,
                                                 bool extended_debug)
{
    {
        // The first load writes the default application file; the key is set in it.
        auto first = load(dir);
        if (!first)
            return nullptr;
    }
    const QString app_file = dir.file(QStringLiteral("app/velunar.app.json"));
    QFile file(app_file);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QJsonObject app = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    set_everywhere(app, QStringLiteral("monitoring_hidden"), monitoring_hidden);
    if (!dir.write(QStringLiteral("app/velunar.app.json"), QJsonDocument(app).toJson()))
        return nullptr;
    auto m = load(dir);
    if (m && extended_debug) {
        settings::debug_settings debug = m->debug_settings();
        debug.extended_debug = true;
        m->set_debug_settings(debug);
    }
    return m;
}

record make(node_tag type, quint32 id, const QString& name, const QVariant& data, const record_list& children)
{
    return record{tag(type, id), name, QIcon(), data, children};
}

record camera(quint32 tag_id, const QString& server, uint number, const QString& name)
{
    return make(node_tag::cameras_element, tag_id, name, QVariant::fromValue(common::camera::ident(server, number)));
}

QStringList tree_text(const QAbstractItemModel& model, const QModelIndex& parent, int level)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex i = model.index(row, 0, parent);
        out << QString(level * 2, QLatin1Char(' ')) +
                   i.data(sidenav_model::tag_role).value<sidenav_model::tag_compound>().to_string() +
                   QLatin1Char(' ') + i.data().toString();
        out << tree_text(model, i, level + 1);
    }
    return out;
}

QStringList child_names(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row)
        out << model.index(row, 0, parent).data().toString();
    return out;
}

QModelIndex find_name(const QAbstractItemModel& model, const QString& name, const QModelIndex& parent)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex i = model.index(row, 0, parent);
        if (i.data().toString() == name)
            return i;
        const QModelIndex below = find_name(model, name, i);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

} // namespace sidenavtest
