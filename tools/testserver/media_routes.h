// The media route: clips streamed from a folder on disk, as an archive (as fast as
// they are read) or live (paced so that the clip takes its own duration), and made
// archives that start at the asked moment (archive_clip.h).
#pragma once

#include <httplib.h>

namespace testserver {

class control;

void add_media_routes(httplib::Server& http, control& ctl);

} // namespace testserver
