// Ties a helper program to the process that started it, so that a test killed midway
// (a CTest time-out sends SIGKILL) leaves no helper running behind it.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/types.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace helpers {

// The value of "--parent-pid N": a process id above 0, else -1.
inline pid_t parse_parent_pid(const std::string& value)
{
    char* end = nullptr;
    const long pid = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != '\0' || pid <= 0 || pid != static_cast<pid_t>(pid))
        return -1;
    return static_cast<pid_t>(pid);
}

// Asks for SIGTERM when the parent ends; true while the parent is still `starter`,
// false when it has already ended (the request came too late: the caller ends).
// Linux sends the signal when the parent *thread* that started this process ends:
// the starter starts it from a thread that lives as long as its process.
inline bool end_with_parent(pid_t starter)
{
#ifdef __linux__
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        return false;
#endif
    return getppid() == starter;
}

} // namespace helpers
