// The process-wide monitor topology: one settings::structures::monitor record per
// screen that the window system reports, in screen-index order, rebuilt when screens
// come and go. GUI thread only.
#pragma once

#include "core/mixins/logging/writer.h"
#include "settings/structures/monitor.h"

#include <QtCore/QList>
#include <QtCore/QObject>

class QScreen;

namespace displays {

class manager : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // Created on the first call (after sign-in, before the main window).
    static manager* instance();

    // A copy of the current list.
    QList<settings::structures::monitor> monitors() const;
    // A copy of the monitor with that screen index, else a default record (empty
    // system name).
    settings::structures::monitor monitor_by_index(int index) const;
    // Rebuilds the list from the screens.
    void refresh();

signals:
    // The rebuilt list differs from the previous one.
    void topology_changed();

private:
    manager();
    void on_screen_added(QScreen* screen);
    void on_screen_removed(QScreen* screen);
    // Logs and signals the list when it changed; leaving: a screen being removed.
    void rebuild(const QScreen* leaving);

    QList<settings::structures::monitor> list;
};

// "Monitor %1: \"%2\" (%3), %4x%5, scale %6, at %7,%8[, primary]".
QString monitor_summary(const settings::structures::monitor& m);
// The screen's model and maker as one readable name; empty when it reports neither.
QString screen_friendly_name(const QScreen* screen);

} // namespace displays
