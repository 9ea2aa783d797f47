// The process-wide monitor topology: one settings::structures::monitor record per
// screen that the window system reports, in screen-index order, rebuilt when screens
// come, go or change. GUI thread only.
#pragma once

#include "core/mixins/logging/writer.h"
#include "displays/edid_source.h"
#include "settings/structures/monitor.h"
#include "settings/structures/monitor_target.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <memory>

class QScreen;

namespace utils {
class clock;
}

namespace displays {

class identifier;

class manager : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // Created on the first call (after sign-in, before the main window), over the
    // system's EDID sources and clock.
    static manager* instance();

    // Names monitors from `edid`; the identification overlays close on `clock`
    // (nullptr: the system clock). Tests build their own.
    explicit manager(edid_source edid = edid_source(), utils::clock* clock = nullptr);
    ~manager() override;

    // A copy of the current list.
    QList<settings::structures::monitor> monitors() const;
    // A copy of the monitor with that screen index, else a default record (empty
    // system name).
    settings::structures::monitor monitor_by_index(int index) const;
    // A copy of the first monitor the target matches, else a default record.
    settings::structures::monitor monitor_by_target(const settings::structures::monitor_target& target) const;
    // The screen of the monitor with that index; null when there is none.
    QScreen* screen_by_index(int index) const;
    // The screen of the first monitor the target matches; null when there is none.
    QScreen* screen_by_target(const settings::structures::monitor_target& target) const;
    // Subscribes to the screens again and rebuilds the list.
    void refresh();
    // Shows every monitor's number for `seconds` and logs whether it could.
    void identify(int seconds);

signals:
    // The rebuilt list differs from the previous one.
    void topology_changed();

private:
    void on_screen_added(QScreen* screen);
    void on_screen_removed(QScreen* screen);
    void on_primary_screen_changed(QScreen* screen);
    void on_screen_changed();
    // Connects the change signals of every screen (but the leaving one), dropping
    // the previous connections first.
    void subscribe_screens(const QScreen* leaving);
    // Logs and signals the list when it changed; leaving: a screen being removed.
    void rebuild(const QScreen* leaving);
    QList<settings::structures::monitor> detect_monitors(const QScreen* leaving) const;

    edid_source edid;
    std::unique_ptr<identifier> numbers;
    QList<QMetaObject::Connection> screen_connections;
    QList<settings::structures::monitor> list;
};

// Sorts the records by system name, numbers in names in numeric order and without
// regard to case ("DP-2" before "DP-10"), gives each its position as screen index
// and makes repeated hardware ids unique in that order ("X", "X#1", "X#2").
void order_monitors(QList<settings::structures::monitor>& monitors);
// "Monitor %1: \"%2\" (%3), %4x%5, scale %6, at %7,%8[, primary]".
QString monitor_summary(const settings::structures::monitor& m);
// The screen's maker and model as one readable name (maker_model_name); empty for
// a null screen or one that reports neither.
QString screen_friendly_name(const QScreen* screen);
// The screen among the application's screens with that name; null when none.
QScreen* screen_named(const QString& system_name);

} // namespace displays
