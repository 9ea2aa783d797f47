#include "settings/legacy_import.h"

#include "core/utils/core_log.h"
#include "common/view.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>

#include <algorithm>
#include <limits>

namespace settings {

namespace {

using node = sidenav_tags::node_tag;

// Older clients nested a few folders; anything deeper is not a views tree.
constexpr int max_group_depth = 32;

const QString legacy_name = QStringLiteral("Велунар");

QIcon resource_icon(const QString& path)
{
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

void read_group(QSettings& store, const QString& group, sidenav_tags::record_list& output, bool private_views,
                int depth);

void read_children(QSettings& store, sidenav_tags::record_list& output, bool private_views, int depth)
{
    for (const QString& child : store.childGroups())
        read_group(store, child, output, private_views, depth + 1);
}

// A view of a record: named, identified by the record's tag.
common::view tagged_view(const QString& name, const sidenav_tags::tag_compound& tag, int view_type)
{
    common::view view;
    view.name = name;
    view.id = static_cast<int>(tag.id);
    view.view_type = view_type;
    return view;
}

void read_group(QSettings& store, const QString& group, sidenav_tags::record_list& output, bool private_views,
                int depth)
{
    if (depth > max_group_depth) {
        utils::core_log(logs::message_level::warning, QStringLiteral("read_legacy_view_group"),
                        QStringLiteral("Views nested deeper than %1 levels are skipped").arg(max_group_depth));
        return;
    }
    store.beginGroup(group);
    const QString name = store.value(QStringLiteral("Name")).toString();
    const int type = store.value(QStringLiteral("Type"), 0).toInt();
    if (name.isEmpty()) {
        read_children(store, output, private_views, depth);
        store.endGroup();
        return;
    }

    const node folder_type = private_views ? node::private_views_dir : node::common_views_dir;
    const node view_type = private_views ? node::private_views_element : node::common_views_element;
    sidenav_tags::record record;
    record.name = name;
    switch (type) {
    case 0:
        record.tag = sidenav_tags::tag_compound::make_random(folder_type);
        record.icon = resource_icon(QStringLiteral(":svg/sidenav/my_view_groups.svg"));
        record.data = QVariant::fromValue(tagged_view(name, record.tag, 0));
        read_children(store, record.children, private_views, depth);
        break;
    case 1: {
        record.tag = sidenav_tags::tag_compound::make_random(view_type);
        common::view view = tagged_view(name, record.tag, 1);
        const qint64 count = store.value(QStringLiteral("Count"), 0).toLongLong();
        view.count = static_cast<quint64>(std::clamp<qint64>(count, 0, common::view::grid_config::max_cells));
        const QJsonArray cameras
            = QJsonDocument::fromJson(store.value(QStringLiteral("Cameras")).toString().toUtf8()).array();
        for (const common::camera::ident& camera : common::camera::legacy_ident_list(cameras)) {
            if (static_cast<quint64>(view.cells.size()) >= common::view::grid_config::max_cells)
                break;
            view.cells.append(common::view::cell(camera));
        }
        record.data = QVariant::fromValue(view);
        record.icon = resource_icon(legacy_grid_icon_name(static_cast<qint64>(view.count)));
        break;
    }
    case 2: {
        record.tag = sidenav_tags::tag_compound::make_random(view_type);
        common::view view = tagged_view(name, record.tag, 2);
        view.bounds = store.value(QStringLiteral("Bounds")).toString();
        record.data = QVariant::fromValue(view);
        record.icon = resource_icon(QStringLiteral(":svg/cam_view/map.svg"));
        break;
    }
    default:
        // Unknown kinds keep their name as an empty folder.
        record.tag = sidenav_tags::tag_compound::make_random(folder_type);
        break;
    }
    output.append(record);
    store.endGroup();
}

} // namespace

std::unique_ptr<QSettings> open_legacy_settings_store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, legacy_name, legacy_name);
}

std::unique_ptr<QSettings> open_legacy_views_store()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QCoreApplication::applicationName(), QString());
}

legacy_import import_legacy_settings()
{
    legacy_import result;
    const std::unique_ptr<QSettings> store = open_legacy_settings_store();
    const auto take = [&store](const char* key, auto apply) {
        const QString name = QString::fromLatin1(key);
        if (store->contains(name))
            apply(store->value(name));
    };
    take("FrameIndexFreq", [&](const QVariant& v) {
        const qint64 every = std::clamp<qint64>(v.toUInt(), 1, std::numeric_limits<int>::max());
        result.app.frame_index_freq = static_cast<int>(every);
    });
    take("IsLocalRegistrator", [&](const QVariant& v) { result.app.local_registrator = v.toBool(); });
    take("IsLoginPasswordResetHidden", [&](const QVariant& v) { result.app.login_password_reset_hidden = v.toBool(); });
    take("IsLoginServerHidden", [&](const QVariant& v) { result.app.login_server_hidden = v.toBool(); });
    take("applogo", [&](const QVariant& v) { result.app.app_logo = v.toString(); });
    take("login", [&](const QVariant& v) { result.account.login = v.toString(); });
    // Kept in the scrambled form, as the older client stored it.
    take("password", [&](const QVariant& v) { result.account.set_password_data(v.toString().toLatin1()); });
    take("server", [&](const QVariant& v) { result.account.server = v.toString(); });

    const std::unique_ptr<QSettings> views = open_legacy_views_store();
    sidenav_tags::record_list common_views;
    sidenav_tags::record_list private_views;
    read_legacy_view_group(*views, QStringLiteral("views"), common_views, false);
    read_legacy_view_group(*views, QStringLiteral("views_private"), private_views, true);
    result.user.views.set_list(1, common_views);
    result.user.views.set_list(2, private_views);
    return result;
}

void read_legacy_view_group(QSettings& store, const QString& group, sidenav_tags::record_list& output,
                            bool private_views)
{
    read_group(store, group, output, private_views, 0);
}

QString legacy_grid_icon_name(qint64 count)
{
    // The whole square root, counted up to the largest icon.
    qint64 side = 0;
    while (side < 6 && (side + 1) * (side + 1) <= count)
        ++side;
    return QStringLiteral(":svg/cam_view/grid%1.svg").arg(side);
}

} // namespace settings
