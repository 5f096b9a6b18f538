// Waits until a file of one name has been put into a folder a given number of times, renamed
// over an older one or linked in where there was none, and prints the wall-clock time of the
// last time, so that bench/windowbench.sh can time a road up to the archive's arrival in place
// without asking the X server anything while it runs.
//
//   archivewatch FOLDER NAME COUNT [TIMEOUT-SECONDS]
//
// Prints "ready" once it watches, then the time of the COUNT-th arrival in seconds since the
// epoch (as date +%s.%N prints it) and exits 0; exits 1 when TIMEOUT (default 300) passes first.

#include <sys/inotify.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: archivewatch FOLDER NAME COUNT [TIMEOUT-SECONDS]\n");
        return 2;
    }
    const char* name = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    const long timeoutSeconds = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 300;
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch(fd, argv[1], IN_MOVED_TO | IN_CREATE) < 0) {
        std::perror(argv[1]);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    timespec last{};
    long seen = 0;
    // Aligned for the events the kernel writes into it.
    alignas(inotify_event) char buffer[64 * 1024];
    while (seen < count) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long left = timeoutSeconds * 1000 - ((now.tv_sec - start.tv_sec) * 1000 +
                                                   (now.tv_nsec - start.tv_nsec) / 1000000);
        pollfd watch{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&watch, 1, static_cast<int>(left)) <= 0)
            return 1;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return 1;
        timespec when{};
        ::clock_gettime(CLOCK_REALTIME, &when);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::strcmp(event->name, name) == 0 && ++seen == count)
                last = when;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    std::printf("%ld.%09ld\n", static_cast<long>(last.tv_sec), last.tv_nsec);
    return 0;
}
