// Reaches a camera's server for callers that know only the camera: archive
// pictures and the PTZ state, through the server registry.
#pragma once

#include "api/async_cb.h"
#include "common/camera/ident.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QObject>

namespace api {

// Lives on the GUI thread and keeps no state. Camera cells connect their picture
// request to getCameraArchiveImage and onGetCameraArchiveImage to their picture
// slot, both queued: every connected receiver gets every picture and keeps those
// of its own camera. A camera whose server the registry does not know (removed,
// or never signed in) gets nothing, and nothing fails.
class caller : public QObject
{
    Q_OBJECT

public:
    // Created on first use, with the meta-types its queued calls carry; destroyed
    // at exit.
    static caller* instance();

public slots:
    // Fetches the archive picture of the camera at dateTime (a blocking download
    // inside a local event loop) and emits onGetCameraArchiveImage with its bytes,
    // empty when none came.
    void getCameraArchiveImage(common::camera::ident camera, QDateTime dateTime);
    // Starts the asynchronous PTZ-state request; cb(camera number, reply) follows
    // on the GUI thread. Never called when the camera's server is unknown.
    void getPTZ(common::camera::ident camera, api::async_cb cb);

signals:
    void onGetCameraArchiveImage(common::camera::ident camera, QByteArray data);

private:
    caller();
};

} // namespace api
