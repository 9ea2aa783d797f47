#include "displays/manager.h"

#include "displays/edid.h"
#include "displays/identifier.h"

#include <QtCore/QCollator>
#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>

namespace displays {

manager* manager::instance()
{
    static manager* const the_manager = new manager();
    return the_manager;
}

manager::manager(edid_source edid, utils::clock* clock)
    : mixins::logging::writer(logs::category::displays, QStringLiteral("topology"))
    , edid(std::move(edid))
{
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &manager::on_screen_added);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &manager::on_screen_removed);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &manager::on_primary_screen_changed);
    numbers = std::make_unique<overlay_identifier>(clock);
    subscribe_screens(nullptr);
    rebuild(nullptr);
}

manager::~manager() = default;

QList<settings::structures::monitor> manager::monitors() const
{
    return list;
}

settings::structures::monitor manager::monitor_by_index(int index) const
{
    for (const settings::structures::monitor& m : list) {
        if (m.screen_index == index)
            return m;
    }
    return settings::structures::monitor();
}

settings::structures::monitor manager::monitor_by_target(const settings::structures::monitor_target& target) const
{
    for (const settings::structures::monitor& m : list) {
        if (target.matches(m))
            return m;
    }
    return settings::structures::monitor();
}

QScreen* manager::screen_by_index(int index) const
{
    const settings::structures::monitor m = monitor_by_index(index);
    return m.system_name.isEmpty() ? nullptr : screen_named(m.system_name);
}

QScreen* manager::screen_by_target(const settings::structures::monitor_target& target) const
{
    const settings::structures::monitor m = monitor_by_target(target);
    return m.system_name.isEmpty() ? nullptr : screen_named(m.system_name);
}

void manager::refresh()
{
    subscribe_screens(nullptr);
    rebuild(nullptr);
}

void manager::identify(int seconds)
{
    const QList<settings::structures::monitor> shown = list;
    const QString function = QStringLiteral("identify");
    if (numbers->show(shown, seconds)) {
        info(function, QCoreApplication::translate("displays::manager", "Monitor numbers shown on %1 monitor(s) for %2 s")
                           .arg(shown.size())
                           .arg(seconds));
    } else {
        info(function, QCoreApplication::translate("displays::manager", "Monitor identification is not available"));
    }
}

void manager::on_screen_added(QScreen* screen)
{
    info(QStringLiteral("operator ()"), tr("Screen connected: %1").arg(screen ? screen->name() : QString()));
    subscribe_screens(nullptr);
    rebuild(nullptr);
}

void manager::on_screen_removed(QScreen* screen)
{
    info(QStringLiteral("operator ()"), tr("Screen disconnected: %1").arg(screen ? screen->name() : QString()));
    subscribe_screens(screen);
    rebuild(screen);
}

void manager::on_primary_screen_changed(QScreen* screen)
{
    info(QStringLiteral("operator ()"), tr("Primary screen changed: %1").arg(screen ? screen->name() : QString()));
    subscribe_screens(nullptr);
    rebuild(nullptr);
}

void manager::on_screen_changed()
{
    rebuild(nullptr);
}

void manager::subscribe_screens(const QScreen* leaving)
{
    for (const QMetaObject::Connection& c : qAsConst(screen_connections))
        disconnect(c);
    screen_connections.clear();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!screen || screen == leaving)
            continue;
        screen_connections << connect(screen, &QScreen::geometryChanged, this, &manager::on_screen_changed)
                           << connect(screen, &QScreen::virtualGeometryChanged, this, &manager::on_screen_changed)
                           << connect(screen, &QScreen::physicalDotsPerInchChanged, this,
                                      &manager::on_screen_changed);
    }
}

QList<settings::structures::monitor> manager::detect_monitors(const QScreen* leaving) const
{
    QList<settings::structures::monitor> found;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!screen || screen == leaving)
            continue;
        settings::structures::monitor m;
        m.system_name = screen->name();
        const QByteArray block = edid.edid(m.system_name);
        // Our own decoding first: Qt's maker and model of the same block are cut
        // short ("U2415-" for "U2415").
        m.friendly_name = edid_monitor_name(block);
        if (m.friendly_name.isEmpty())
            m.friendly_name = screen_friendly_name(screen);
        m.hardware_id = edid_hardware_id(block);
        m.resolution = screen->size();
        m.scale = screen->devicePixelRatio();
        m.geometry = screen->geometry();
        m.is_primary = m.geometry.topLeft() == QPoint(0, 0);
        m.connected = true;
        found << m;
    }
    order_monitors(found);
    return found;
}

void manager::rebuild(const QScreen* leaving)
{
    const QList<settings::structures::monitor> found = detect_monitors(leaving);
    if (found == list)
        return;
    list = found;
    const QString function = QStringLiteral("rebuild");
    info(function, tr("Topology detected: %1 monitor(s)").arg(list.size()));
    for (const settings::structures::monitor& m : qAsConst(list))
        info(function, monitor_summary(m));
    emit topology_changed();
}

void order_monitors(QList<settings::structures::monitor>& monitors)
{
    // A collator of a real language: under the C locale Qt compares plain code
    // points and ignores the numeric mode ("DP-10" before "DP-2"). A fixed one also
    // keeps the order, and with it the screen indexes, the same in every locale.
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(monitors.begin(), monitors.end(),
                     [&](const settings::structures::monitor& a, const settings::structures::monitor& b) {
                         return collator.compare(a.system_name, b.system_name) < 0;
                     });
    QHash<QString, int> seen;
    for (int i = 0; i < monitors.size(); ++i) {
        settings::structures::monitor& m = monitors[i];
        m.screen_index = i;
        if (m.hardware_id.isEmpty())
            continue;
        const int repeats = seen.value(m.hardware_id);
        seen.insert(m.hardware_id, repeats + 1);
        if (repeats > 0)
            m.hardware_id = QStringLiteral("%1#%2").arg(m.hardware_id).arg(repeats);
    }
}

QString monitor_summary(const settings::structures::monitor& m)
{
    // One pass over all nine, so that a name holding "%1" stays as it is.
    return QCoreApplication::translate("displays::manager", "Monitor %1: \"%2\" (%3), %4x%5, scale %6, at %7,%8%9")
        .arg(QString::number(m.screen_index + 1), m.display_name(), m.system_name,
             QString::number(m.resolution.width()), QString::number(m.resolution.height()),
             QString::number(m.scale, 'g'), QString::number(m.geometry.x()), QString::number(m.geometry.y()),
             m.is_primary ? QCoreApplication::translate("displays::manager", ", primary") : QString());
}

QString screen_friendly_name(const QScreen* screen)
{
    if (!screen)
        return QString();
    return maker_model_name(screen->manufacturer(), screen->model());
}

QScreen* screen_named(const QString& system_name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen && screen->name() == system_name)
            return screen;
    }
    return nullptr;
}

} // namespace displays
