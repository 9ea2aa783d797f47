// velunar_rtspserver --file CLIP [--port N] [--parent-pid N]
// Serves an H.264 MPEG-TS clip as a live RTSP stream at rtsp://127.0.0.1:PORT/live
// (port 0, the default, picks a free one), printing "listening on 127.0.0.1:PORT".
// Loopback only. Ends on SIGTERM or SIGINT with exit code 0; with --parent-pid, also
// when that process (its parent) ends.
#include "common/parent_death.h"

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <glib-unix.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

gboolean quit(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// Only the clip's own path goes into the launch text: no quotes or pipeline syntax.
bool plain_path(const std::string& path)
{
    for (char c : path) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-", c)))
            return false;
    }
    return !path.empty();
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    std::string file;
    std::string port = "0";
    pid_t parent = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--file") == 0)
            file = argv[i + 1];
        else if (std::strcmp(argv[i], "--port") == 0)
            port = argv[i + 1];
        else if (std::strcmp(argv[i], "--parent-pid") == 0)
            parent = helpers::parse_parent_pid(argv[i + 1]);
    }
    if (!plain_path(file) || parent < 0) {
        std::fprintf(stderr, "usage: velunar_rtspserver --file CLIP [--port N] [--parent-pid N] (a plain path)\n");
        return 2;
    }

    // The parent's death signal comes as SIGTERM: until the loop below waits for it,
    // its default action ends the program, which has nothing to save yet.
    if (parent > 0 && !helpers::end_with_parent(parent)) {
        std::fprintf(stderr, "velunar_rtspserver: the process that started it has ended\n");
        return 1;
    }

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gst_rtsp_server_set_service(server, port.c_str());
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    const std::string launch = "( filesrc location=" + file
                               + " ! tsdemux ! h264parse config-interval=-1 ! rtph264pay name=pay0 pt=96 )";
    gst_rtsp_media_factory_set_launch(factory, launch.c_str());
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, "/live", factory);
    g_object_unref(mounts);
    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", port.c_str());
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", gst_rtsp_server_get_bound_port(server));
    std::fflush(stdout);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_unix_signal_add(SIGINT, quit, loop);
    g_main_loop_run(loop);
    g_object_unref(server);
    g_main_loop_unref(loop);
    return 0;
}
