// The installation's instance identity: a random UUID created once, kept in the
// user settings file and written to the journal at every start while the debug
// settings enable metrics. Nothing is counted or sent.
#pragma once

#include "core/mixins/logging/writer.h"

#include <QtCore/QString>

namespace settings {
class manager;
}

namespace utils::stat {

class metrics : public mixins::logging::writer
{
public:
    // The program's metrics over the settings manager: created on the first call
    // (GUI thread, once the settings have loaded), kept for the life of the process.
    static metrics* instance();

    // Reads the identity from the manager, or creates and stores it there. An
    // identity that the user settings file cannot take is not created.
    explicit metrics(settings::manager* settings);

    bool is_enabled() const { return enabled; }
    // True when this run created the identity.
    bool created() const { return identity_created; }
    // Empty while metrics are disabled or no identity could be stored.
    QString instance_identity() const { return identity; }

private:
    bool enabled;
    bool identity_created = false;
    QString identity;
};

} // namespace utils::stat
