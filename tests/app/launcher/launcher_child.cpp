// Stand-in for the application in the launcher tests.
//
// Every run appends one line to the file named by LAUNCHER_CHILD_LOG: its process id
// and its arguments, separated by tabs, then "VELUNAR_IPC_DIR=<folder>" when the
// launcher handed it a socket folder. It then does the action of its run, taken
// from the comma-separated list in LAUNCHER_CHILD_ACTIONS (runs past the list exit
// with 0): a number exits with that code, "kill" ends the run with SIGKILL, "sleep"
// waits (at most a minute) for the test to end it, "term0" waits so but ends with 0
// on SIGTERM, "deaf" waits so and ignores SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    const char* log_path = std::getenv("LAUNCHER_CHILD_LOG");
    const char* actions_text = std::getenv("LAUNCHER_CHILD_ACTIONS");
    if (log_path == nullptr || actions_text == nullptr)
        return 100;

    int run = 0;
    if (std::FILE* log = std::fopen(log_path, "r")) {
        for (int c = std::fgetc(log); c != EOF; c = std::fgetc(log))
            run += c == '\n';
        std::fclose(log);
    }

    std::string actions = std::string(actions_text) + ',';
    std::string action = "0";
    for (std::size_t start = 0, index = 0; start < actions.size(); ++index) {
        const std::size_t end = actions.find(',', start);
        if (static_cast<int>(index) == run) {
            action = actions.substr(start, end - start);
            break;
        }
        start = end + 1;
    }

    // Set before the run is logged: a test that signals a logged run finds it set.
    if (action == "term0") {
        std::signal(SIGTERM, [](int) { _exit(0); });
        action = "sleep";
    } else if (action == "deaf") {
        std::signal(SIGTERM, SIG_IGN);
        action = "sleep";
    }

    std::string line = std::to_string(getpid());
    for (int i = 1; i < argc; ++i)
        line += std::string("\t") + argv[i];
    // The socket folder the launcher handed over, when it did.
    if (const char* handed = std::getenv("VELUNAR_IPC_DIR"))
        line += std::string("\tVELUNAR_IPC_DIR=") + handed;
    line += '\n';
    std::FILE* log = std::fopen(log_path, "a");
    if (log == nullptr)
        return 101;
    std::fputs(line.c_str(), log);
    std::fclose(log);

    if (action == "kill")
        raise(SIGKILL);
    if (action == "sleep") {
        sleep(60);
        return 102;
    }
    return std::atoi(action.c_str());
}
