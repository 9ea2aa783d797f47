#include "picture.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testserver {

namespace {

// ffmpeg's whole run; its picture is far smaller than the bound.
constexpr int ffmpeg_timeout_ms = 20000;
constexpr size_t max_picture_bytes = 1024 * 1024;

// Runs ffmpeg (an argument list, no shell) and collects what it writes to stdout.
bool run_ffmpeg(QByteArray& out, std::string& error)
{
    // A 32x24 picture of one colour, one frame, as JPEG on stdout.
    const char* const args[] = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
                                "-f", "lavfi", "-i", "color=c=0x3060a0:s=32x24:d=1",
                                "-frames:v", "1", "-c:v", "mjpeg", "-f", "image2pipe", "pipe:1", nullptr};
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The server blocks its stop signals in every thread; ffmpeg gets a clear mask.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, &attributes, const_cast<char* const*>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        error = "ffmpeg could not be started";
        return false;
    }

    bool in_time = true;
    bool too_large = false;
    char buffer[4096];
    for (;;) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, ffmpeg_timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            in_time = false;
            break;
        }
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (static_cast<size_t>(out.size()) + static_cast<size_t>(n) > max_picture_bytes) {
            too_large = true;
            break;
        }
        out.append(buffer, static_cast<int>(n));
    }
    close(pipe_fds[0]);
    if (!in_time || too_large)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!in_time || too_large || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.isEmpty()) {
        error = !in_time ? "ffmpeg did not finish in time" : too_large ? "ffmpeg wrote too much" : "ffmpeg failed";
        out.clear();
        return false;
    }
    return true;
}

} // namespace

QByteArray archive_picture(std::string& error)
{
    static std::mutex lock;
    static QByteArray picture;
    std::lock_guard<std::mutex> guard(lock);
    if (picture.isEmpty())
        run_ffmpeg(picture, error);
    return picture;
}

} // namespace testserver
