#pragma once
// A pipe (FIFO) where a file is expected: opening it for reading waits for a writer, which may
// never come. While one of these lives, a thread stands ready to be that writer once the given
// time has passed, so an open that blocks ends and the test fails instead of hanging.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class PipeWatchdog {
public:
    explicit PipeWatchdog(std::string pipePath,
                          std::chrono::milliseconds patience = std::chrono::seconds(5))
        : m_thread([this, path = std::move(pipePath), patience] {
              const auto deadline = std::chrono::steady_clock::now() + patience;
              while (!m_done && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              // A writer that opens without blocking succeeds only while a reader waits.
              while (!m_done) {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      m_fired = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~PipeWatchdog()
    {
        m_done = true;
        m_thread.join();
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // Whether an open waited on the pipe until the watchdog freed it.
    bool fired() const { return m_fired; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};
