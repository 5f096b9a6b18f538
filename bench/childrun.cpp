/*
 * Forks and execs a command in a given folder with its stdout discarded, then waits for it and
 * fills ChildFigures from the exit status and the wait's resource usage.
 */
#include "childrun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

ChildFigures RunChild(const std::vector<std::string>& command, const std::string& workingFolder) {
    ChildFigures figures;
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    // A failed fork or wait leaves ok false and both figures at zero. A child that cannot change
    // folder exits with 126, and one whose exec fails exits with 127; either counts as not ok.
    const pid_t child = ::fork();
    if (child < 0)
        return figures;
    if (child == 0) {
        if (::chdir(workingFolder.c_str()) != 0)
            ::_exit(126);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child)
        return figures;
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}
