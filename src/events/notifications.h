// What the settings pages of the alarm monitors and of the event notifications
// share: the rule tree with its search proxy, trying a sound and choosing one.
#pragma once

#include "events/camera_events_model.h"

#include <QtCore/QString>

class QWidget;

namespace models::filters {
class camera_events;
}

namespace notifications {

// The rule model of one mode (without parent) and its case-insensitive search
// proxy (a child of the model). Destruction deletes the model later, the proxy
// with it.
struct filter_models {
    explicit filter_models(models::camera_events::mode mode);
    ~filter_models();
    filter_models(const filter_models&) = delete;
    filter_models& operator=(const filter_models&) = delete;

    // The event manager's subjects into the model, then the search again.
    void reload();

    models::filters::camera_events* proxy = nullptr;
    models::camera_events* source = nullptr;
};

// Plays the file once, or the built-in alarm sound for an empty path.
void play_sound(const QString& file);
// The WAVE file the user picks, starting at start; empty when cancelled.
QString choose_sound_file(const QString& start, QWidget* parent);

} // namespace notifications
