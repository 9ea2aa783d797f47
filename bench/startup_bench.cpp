// The time from starting the program to its first window on screen: a sandboxed
// first start (a fresh copy of the executable, fresh XDG folders) on a virtual display
// of its own, with "--app" and through the launcher, beside a bare Qt Widgets program
// (a dialog with a line edit) in the same run. A window is on screen when the X server
// maps it: the bench watches the root window's MapNotify events, so it measures every
// program the same way and needs nothing from the program itself.
//
// velunar_bench_startup [ROUNDS [EXECUTABLE...]]
//   ROUNDS: 7 by default; each round runs every case once, in turn.
//   EXECUTABLE: builds of the program to time in place of this build's; with two or
//   more (an older build beside this one), their starts take turns in every round,
//   so before and after meet the same load.

#include "virtual_display.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

constexpr int first_window_timeout_ms = 120000;

struct bench_case {
    std::string name;
    std::string executable;
    std::vector<std::string> arguments;
    std::vector<double> seconds;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "velunar_bench_startup: %s\n", message.c_str());
    std::exit(2);
}

// Fresh folders and a fresh copy of the executable, as a first start on a new machine.
struct sandbox {
    fs::path dir;
    fs::path program;

    explicit sandbox(const std::string& executable)
    {
        std::string pattern = (fs::temp_directory_path() / "velunar-startup-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            fail("no temporary folder");
        dir = pattern;
        for (const char* sub : {"bin", "config", "data", "cache", "tmp"})
            fs::create_directories(dir / sub);
        program = dir / "bin" / fs::path(executable).filename();
        fs::copy_file(executable, program);
    }

    ~sandbox()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// The window's title as Qt sets it (_NET_WM_NAME, UTF-8).
std::string window_title(xcb_connection_t* connection, xcb_window_t window)
{
    const char name[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return {};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    free(atom);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    const std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                            static_cast<size_t>(xcb_get_property_value_length(reply)));
    free(reply);
    return title;
}

void drain(xcb_connection_t* connection)
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        free(event);
}

// Waits for the first top-level window mapped by the started program.
std::optional<xcb_window_t> wait_for_map(xcb_connection_t* connection, steady::time_point start)
{
    const int fd = xcb_get_file_descriptor(connection);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            xcb_window_t window = 0;
            bool override_redirect = false;
            if (mapped) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                window = map->window;
                override_redirect = map->override_redirect != 0;
            }
            free(event);
            if (mapped && !override_redirect)
                return window;
        }
        if (xcb_connection_has_error(connection))
            fail("lost the virtual display");
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count();
        if (waited >= first_window_timeout_ms)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
    }
}

void end_group(pid_t pid)
{
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            // The launcher's program may outlive the launcher for a moment.
            usleep(100000);
            kill(-pid, SIGKILL);
            return;
        }
        usleep(50000);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// One start: seconds to the first window, or a negative figure when none came.
double run_once(bench_case& c, const virtual_display& display, xcb_connection_t* connection, bool show_title)
{
    sandbox box(c.executable);
    drain(connection);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('='));
        if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "QT_QPA_PLATFORM" || key == "XDG_RUNTIME_DIR"
            || key.rfind("XDG_", 0) == 0 || key == "TMPDIR")
            continue;
        environment.push_back(entry);
    }
    environment.push_back("DISPLAY=" + display.name);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("XDG_CONFIG_HOME=" + (box.dir / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (box.dir / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (box.dir / "cache").string());
    environment.push_back("TMPDIR=" + (box.dir / "tmp").string());

    std::vector<std::string> arguments{box.program.string()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const steady::time_point start = steady::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        fail("cannot start " + c.name);
    setpgid(pid, pid);
    const std::optional<xcb_window_t> window = wait_for_map(connection, start);
    const double seconds = std::chrono::duration<double>(steady::now() - start).count();
    if (window && show_title)
        std::printf("  %-12s first window: \"%s\"\n", c.name.c_str(), window_title(connection, *window).c_str());
    end_group(pid);
    return window ? seconds : -1.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::vector<std::string> programs;
    for (int i = 2; i < argc; ++i)
        programs.emplace_back(argv[i]);
    if (programs.empty())
        programs.emplace_back(VELUNAR_EXECUTABLE_PATH);
    std::vector<bench_case> cases{{"bare", VELUNAR_BENCH_BARE_DIALOG, {}, {}}};
    for (size_t i = 0; i < programs.size(); ++i) {
        if (!fs::is_regular_file(programs[i]))
            fail("no program at " + programs[i]);
        const std::string prefix = programs.size() > 1 ? "P" + std::to_string(i + 1) + " " : "";
        cases.push_back({prefix + "--app", programs[i], {"--app"}, {}});
        cases.push_back({prefix + "launcher", programs[i], {}, {}});
    }

    const virtual_display display;
    if (display.name.empty())
        fail("Xvfb did not start");
    xcb_connection_t* connection = xcb_connect(display.name.c_str(), nullptr);
    if (xcb_connection_has_error(connection))
        fail("cannot reach the virtual display " + display.name);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    std::printf("startup: %d rounds on %s, each case once a round, in turn\n", rounds, display.name.c_str());
    for (size_t i = 0; i < programs.size(); ++i)
        std::printf("  %s%s\n", programs.size() > 1 ? ("P" + std::to_string(i + 1) + ": ").c_str() : "",
                    programs[i].c_str());
    for (int round = 0; round < rounds; ++round) {
        for (bench_case& c : cases) {
            const double seconds = run_once(c, display, connection, round == 0);
            if (seconds < 0)
                fail(c.name + ": no window within the time-out");
            c.seconds.push_back(seconds);
        }
        std::printf("  round %d:", round + 1);
        for (const bench_case& c : cases)
            std::printf(" %s %.3f s;", c.name.c_str(), c.seconds.back());
        std::printf("\n");
        std::fflush(stdout);
    }
    xcb_disconnect(connection);

    const double bare = median(cases[0].seconds);
    for (const bench_case& c : cases) {
        const auto [low, high] = std::minmax_element(c.seconds.begin(), c.seconds.end());
        std::printf("%-12s median %.3f s (min %.3f, max %.3f)", c.name.c_str(), median(c.seconds), *low, *high);
        if (&c != &cases[0])
            std::printf("  ratio to bare %.2f", median(c.seconds) / bare);
        std::printf("\n");
    }
    return 0;
}
