#include "displays/manager.h"

#include <QtCore/QCollator>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>

namespace displays {

namespace {

// One record per screen but the one that is leaving, sorted by system name.
QList<settings::structures::monitor> detect_monitors(const QScreen* leaving)
{
    QList<settings::structures::monitor> found;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!screen || screen == leaving)
            continue;
        settings::structures::monitor m;
        m.system_name = screen->name();
        m.friendly_name = screen_friendly_name(screen);
        m.resolution = screen->size();
        m.scale = screen->devicePixelRatio();
        m.geometry = screen->geometry();
        m.is_primary = m.geometry.topLeft() == QPoint(0, 0);
        found << m;
    }
    // "Screen 2" before "Screen 10".
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(found.begin(), found.end(),
                     [&](const settings::structures::monitor& a, const settings::structures::monitor& b) {
                         return collator.compare(a.system_name, b.system_name) < 0;
                     });
    for (int i = 0; i < found.size(); ++i)
        found[i].screen_index = i;
    return found;
}

} // namespace

manager* manager::instance()
{
    static manager* const the_manager = new manager();
    return the_manager;
}

manager::manager()
    : mixins::logging::writer(logs::category::displays, QStringLiteral("topology"))
{
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &manager::on_screen_added);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &manager::on_screen_removed);
    rebuild(nullptr);
}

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

void manager::refresh()
{
    rebuild(nullptr);
}

void manager::on_screen_added(QScreen* screen)
{
    info(QStringLiteral("operator ()"), QStringLiteral("Screen connected: %1").arg(screen ? screen->name() : QString()));
    rebuild(nullptr);
}

void manager::on_screen_removed(QScreen* screen)
{
    info(QStringLiteral("operator ()"), QStringLiteral("Screen disconnected: %1").arg(screen ? screen->name() : QString()));
    rebuild(screen);
}

void manager::rebuild(const QScreen* leaving)
{
    const QList<settings::structures::monitor> found = detect_monitors(leaving);
    if (found == list)
        return;
    list = found;
    const QString function = QStringLiteral("rebuild");
    info(function, QStringLiteral("Topology detected: %1 monitor(s)").arg(list.size()));
    for (const settings::structures::monitor& m : list)
        info(function, monitor_summary(m));
    emit topology_changed();
}

QString monitor_summary(const settings::structures::monitor& m)
{
    return QStringLiteral("Monitor %1: \"%2\" (%3), %4x%5, scale %6, at %7,%8%9")
        .arg(m.screen_index + 1)
        .arg(m.display_name(), m.system_name)
        .arg(m.resolution.width())
        .arg(m.resolution.height())
        .arg(m.scale, 0, 'g')
        .arg(m.geometry.x())
        .arg(m.geometry.y())
        .arg(m.is_primary ? QStringLiteral(", primary") : QString());
}

QString screen_friendly_name(const QScreen* screen)
{
    if (!screen)
        return QString();
    const QString model = screen->model().trimmed();
    const QString maker = screen->manufacturer().trimmed();
    if (model.isEmpty())
        return maker;
    if (maker.isEmpty() || model.contains(maker, Qt::CaseInsensitive))
        return model;
    return QStringLiteral("%1 %2").arg(maker, model);
}

} // namespace displays
