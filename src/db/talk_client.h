// Talk-back from the microphone to a camera's speaker. This first form keeps the
// camera talk-back runs for; the capture and the server requests come with the
// intercom.
#pragma once

#include "core/mixins/logging/writer.h"
#include "common/camera/ident.h"

#include <mutex>

namespace db::talk {

class client : public mixins::logging::writer
{
public:
    client();
    virtual ~client() = default;

    // The program's client, made on the first call (or the one installed).
    static client* instance();
    // Puts another client in place of the program's (tests); nullptr restores it.
    // The caller keeps ownership. Returns the one installed before (nullptr: none).
    static client* set_instance(client* replacement);

    // Starts talk-back to the camera; false when it cannot start (always, until
    // the audio capture exists: an error record then says so).
    virtual bool start(const common::camera::ident& camera);
    // Ends talk-back and forgets the camera; nothing when none is active.
    virtual void stop();
    // The camera talk-back runs for; invalid when none.
    common::camera::ident active_camera() const;

private:
    mutable std::mutex mutex;
    common::camera::ident camera;
};

} // namespace db::talk
