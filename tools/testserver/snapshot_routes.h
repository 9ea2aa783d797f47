// Camera snapshots: the live snapshot of "/api/GetCameraOnlineImage", the still
// behind a "JPG" stream address, and the camera screenshot links that point at the
// server itself.
#pragma once

#include <httplib.h>

#include <QtCore/QJsonArray>
#include <QtCore/QString>

namespace testserver {

class control;
class store;

// The placeholder that a camera's "PermanentLinkScreenshot" starts with to name an
// address on this server: "{self}/files/shot.jpg".
extern const QString own_address_placeholder;

// Registers POST "/api/GetCameraOnlineImage" (any letter case; a session, a known
// "CameraID") and GET "/media/<CameraID>/jpg", both answering the small JPEG that
// ffmpeg makes once (the archive picture) as "image/jpeg". Both are logged and obey
// rules like the API. Register before the API and media routes, which would
// otherwise take these paths.
void add_snapshot_routes(httplib::Server& http, store& data, control& ctl);

// The cameras with the placeholder at the start of a "PermanentLinkScreenshot"
// replaced by self ("http://127.0.0.1:PORT").
QJsonArray with_own_address(const QJsonArray& cameras, const QString& self);

} // namespace testserver
