// A child process that takes one unit of a cross-process semaphore and keeps it until it is
// stopped or killed: the stand-in for another host process hung inside its hold.
#pragma once

#include "app/settings/system_semaphore.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brelka::test {

class HoldingChild {
public:
    // `semaphore` must be open already (it is after construction): the child makes only
    // system calls, as a child of a multi-threaded process must.
    explicit HoldingChild(SystemSemaphore& semaphore) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const char taken = semaphore.acquire(10000) ? '1' : '0';
            if (write(fds[1], &taken, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(fds[1]);
        pollfd fd{fds[0], POLLIN, 0};
        char taken = '0';
        if (pid_ > 0 && poll(&fd, 1, 30000) == 1 && read(fds[0], &taken, 1) == 1) holding_ = taken == '1';
        close(fds[0]);
    }
    ~HoldingChild() { kill(); }
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;

    bool holding() const { return holding_; }
    // Stops the child where it is, as a debugger or a hang would.
    void stop() {
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    // Kills the child; the system gives its unit back.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        holding_ = false;
    }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

}  // namespace brelka::test
