// The screens and interface sections of the user settings.
#include "serialization/fields.h"
#include "serialization/json_forms.h"
#include "settings/user_settings.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace settings {

namespace {

const QString interface_grid_key = QStringLiteral("grid");
const QString width_key = QStringLiteral("width");
const QString height_key = QStringLiteral("height");
const QString sort_mode_key = QStringLiteral("sort_mode");

const QString main_window_key = QStringLiteral("main_window");
const QString dialogs_key = QStringLiteral("dialogs");
const QString floating_key = QStringLiteral("floating");

const int default_main_width = 1280;
const int default_main_height = 720;

using sidenav_ = user_settings::ui_::sidenav_;

constexpr field_list sidenav_fields{field("collapsed", &sidenav_::collapsed), field("width", &sidenav_::width)};

} // namespace

// screens_

void user_settings::screens_::read(const QJsonObject& object)
{
    const QJsonObject grid = object.value(interface_grid_key).toObject();
    read_field(grid, width_key, width);
    read_field(grid, height_key, height);
    read_field(object, sort_mode_key, sort_mode);
}

QJsonObject user_settings::screens_::write() const
{
    return {{interface_grid_key, QJsonObject{{height_key, write_int64(height)}, {width_key, write_int64(width)}}},
            {sort_mode_key, sort_mode}};
}

QString user_settings::screens_::key() const
{
    return QStringLiteral("screens");
}

QStringList user_settings::screens_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const screens_&>(other);
    QStringList entries;
    diff_field(entries, interface_grid_key, width, o.width);
    diff_field(entries, interface_grid_key, height, o.height);
    diff_field(entries, sort_mode_key, sort_mode, o.sort_mode);
    return prefixed(entries, path);
}

// ui_::geom_

user_settings::ui_::geom_::geom_()
    : main_window(default_main_rect(), true, false)
{
}

void user_settings::ui_::geom_::read(const QJsonObject& object)
{
    if (object.contains(main_window_key))
        main_window.read(object.value(main_window_key).toObject());
    dialogs.clear();
    const QJsonValue value = object.value(dialogs_key);
    if (!value.isObject())
        return;
    const QJsonObject stored = value.toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        settings::geometry g;
        g.read(it.value().toObject());
        dialogs.insert(it.key(), g);
    }
}

QJsonObject user_settings::ui_::geom_::write() const
{
    QJsonObject stored;
    for (auto it = dialogs.begin(); it != dialogs.end(); ++it)
        stored.insert(it.key(), it.value().write());
    return {{dialogs_key, stored}, {main_window_key, main_window.write()}};
}

QString user_settings::ui_::geom_::key() const
{
    return QStringLiteral("geometry");
}

QStringList user_settings::ui_::geom_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const geom_&>(other);
    QStringList entries = main_window.diff(o.main_window, main_window_key);
    diff_field(entries, dialogs_key, dialogs, o.dialogs);
    return prefixed(entries, path);
}

settings::geometry user_settings::ui_::geom_::dialog_geometry(const QString& name) const
{
    return dialogs.value(name);
}

void user_settings::ui_::geom_::set_dialog_geometry(const QString& name, const settings::geometry& value)
{
    dialogs.insert(name, value);
}

QRect user_settings::ui_::geom_::default_main_rect()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return QRect(0, 0, default_main_width, default_main_height);
    // Centred on the primary screen's available area (at its own origin).
    const QScreen* primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen() : screens.first();
    QRect rect(0, 0, default_main_width, default_main_height);
    rect.moveCenter(primary->availableGeometry().center());
    return rect;
}

// ui_::sidenav_

void user_settings::ui_::sidenav_::read(const QJsonObject& object)
{
    sidenav_fields.read(object, *this);
}

QJsonObject user_settings::ui_::sidenav_::write() const
{
    return sidenav_fields.write(*this);
}

QString user_settings::ui_::sidenav_::key() const
{
    return QStringLiteral("sidenav");
}

QStringList user_settings::ui_::sidenav_::diff(const serializable& other, const QString& path) const
{
    return prefixed(sidenav_fields.diff(*this, static_cast<const sidenav_&>(other)), path);
}

// ui_

void user_settings::ui_::read(const QJsonObject& object)
{
    read_list(object, floating_key, floating, list_read::clear_when_missing);
    geometry.read_section(object);
    sidenav.read_section(object);
}

QJsonObject user_settings::ui_::write() const
{
    return {{floating_key, write_list(floating)}, {geometry.key(), geometry.write()}, {sidenav.key(), sidenav.write()}};
}

QString user_settings::ui_::key() const
{
    return QStringLiteral("ui");
}

QStringList user_settings::ui_::diff(const serializable& other, const QString& path) const
{
    const auto& o = static_cast<const ui_&>(other);
    QStringList entries;
    if (floating.size() == o.floating.size()) {
        for (int i = 0; i < floating.size(); ++i) {
            if (floating.at(i) != o.floating.at(i))
                entries += floating.at(i).diff(o.floating.at(i), QStringLiteral("floating/%1").arg(i));
        }
    } else {
        const int change = floating.size() - o.floating.size();
        entries << QStringLiteral("floating_views, %1 %2")
                       .arg(change > 0 ? QStringLiteral("added") : QStringLiteral("removed"))
                       .arg(qAbs(change));
        entries += floating_dump(QStringLiteral("floating [dump] current"), floating);
        entries += floating_dump(QStringLiteral("floating [dump] old"), o.floating);
    }
    entries += geometry.diff(o.geometry, QString());
    entries += sidenav.diff(o.sidenav, QString());
    return prefixed(entries, path);
}

QStringList user_settings::ui_::floating_dump(const QString& header, const QList<structures::floating_window>& list)
{
    QStringList lines;
    for (int i = 0; i < list.size(); ++i) {
        const structures::floating_window& window = list.at(i);
        const QString prefix = QStringLiteral("%1/%2: ").arg(header, QString::number(i));
        lines << prefix + QStringLiteral("fullscreen: %1").arg(window.geometry.fullscreen ? 1 : 0)
              << prefix + QStringLiteral("ident:      %1").arg(window.ident)
              << prefix + QStringLiteral("maximized:  %1").arg(window.geometry.maximized ? 1 : 0)
              << prefix + QStringLiteral("rect:       %1").arg(json_text(rect_to_json(window.geometry.rect)));
    }
    return lines;
}

} // namespace settings
