// Holds which display profile is active and whether a profile is pinned by hand
// (manual mode, the schedules paused), and announces every decision.
#pragma once

#include "core/mixins/logging/writer.h"

#include <QtCore/QObject>

namespace displays {

class activator : public QObject, public mixins::logging::writer
{
    Q_OBJECT

public:
    // Where an activation comes from.
    enum source : int { manual = 0, schedule = 1, auto_restore = 2 };
    Q_ENUM(source)

    // The process-wide activator, created on first use.
    static activator* instance();

    // A fresh activator: no active profile, manual mode off (tests build their own).
    activator();

    // "manual", "schedule", "auto restore"; empty for any other value.
    static QString source_text(source origin);

    qint64 active_profile() const { return active; }
    bool is_manual_mode() const { return manual_pinned; }

    // Makes the profile active and emits activated, also for the active one; while
    // manual mode is on only a manual activation acts, the others are logged and dropped.
    void activate(qint64 profile_id, source origin);
    // No profile active; deactivated once, nothing when none was active.
    void reset();
    // Pauses or resumes the schedules; only a change is signalled.
    void set_manual_mode(bool enabled);

signals:
    void activated(qlonglong profile_id, displays::activator::source origin);
    void manual_mode_changed(bool enabled);
    void deactivated();

private:
    qint64 active = 0;
    bool manual_pinned = false;
};

} // namespace displays
