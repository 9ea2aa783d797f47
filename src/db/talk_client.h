// Talk-back from the microphone to a camera's speaker. This first form keeps the
// camera talk-back runs for; the capture and the server requests come with the
// intercom.
#pragma once

#include "common/camera/ident.h"

#include <mutex>

namespace db::talk {

class client
{
public:
    // The program's client, made on the first call.
    static client* instance();

    // Starts talk-back to the camera; false when it cannot start (always, until
    // the audio capture exists).
    bool start(const common::camera::ident& camera);
    // Ends talk-back and forgets the camera; nothing when none is active.
    void stop();
    // The camera talk-back runs for; invalid when none.
    common::camera::ident active_camera() const;

private:
    mutable std::mutex mutex;
    common::camera::ident camera;
};

} // namespace db::talk
