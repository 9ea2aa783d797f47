// The archive clips that "getDownloadURL" names ("/media/<camera>/clip.mp4"), cut
// from the camera's media by ffmpeg, and the problem report ("uploadWinClientFeedback"),
// whose body is larger than the HTTP library takes as a form.
#pragma once

#include <httplib.h>

namespace testserver {

class control;

void add_clip_routes(httplib::Server& http, control& ctl);

} // namespace testserver
