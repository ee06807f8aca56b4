#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <pthread.h>
#include <sched.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

volatile std::sig_atomic_t received = 0;

void on_stop_signal(int sig) { received = sig; }

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stop_set() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : stop_signals) sigaddset(&set, sig);
    return set;
}

// Waits until h can be read, with the stop signals let through only while
// it waits: a signal that came before is seen here, not lost until the
// next block arrives.
bool wait_readable(handle h) noexcept {
    const sigset_t stops = stop_set();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stops, &before);
    int ready = 0;
    if (received == 0) {
        pollfd p{h, POLLIN, 0};
        ready = ::ppoll(&p, 1, nullptr, &before);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return received == 0 && (ready >= 0 || errno != EINTR);
}

}  // namespace

void prepare_standard_streams() noexcept {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            if (::open("/dev/null", O_RDWR) < 0) ::_exit(126);
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);  // a file size limit: the write fails instead
}

char** arguments(int, char** argv) noexcept { return argv; }

void catch_stop_signals() noexcept {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;  // no SA_RESTART: a waiting read returns
    for (int sig : stop_signals) sigaction(sig, &sa, nullptr);
}

int stop_signal() noexcept { return received; }

// Letting them in again restores the mask from before they were held.
void hold_stop_signals(bool hold) noexcept {
    thread_local sigset_t before;
    if (hold) {
        const sigset_t stops = stop_set();
        pthread_sigmask(SIG_BLOCK, &stops, &before);
    } else {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

int processors() noexcept {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
    return static_cast<int>(std::max(::sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

handle open_input(const char* path) noexcept { return ::open(path, O_RDONLY | O_CLOEXEC); }

handle open_output(const char* path) noexcept {
    return ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

bool same_file(handle a, handle b) noexcept {
    struct stat sa {}, sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool empty_file(handle h) noexcept {
    struct stat st {};
    if (::fstat(h, &st) != 0) return false;
    return !S_ISREG(st.st_mode) || ::ftruncate(h, 0) == 0;
}

bool discards_output(handle h) noexcept {
    struct stat out {}, null {};
    return ::fstat(h, &out) == 0 && S_ISCHR(out.st_mode) && ::stat("/dev/null", &null) == 0 &&
           out.st_rdev == null.st_rdev;
}

long read_some(handle h, char* to, std::size_t n) noexcept {
    for (;;) {
        if (!wait_readable(h)) { errno = EINTR; return -1; }
        const ssize_t got = ::read(h, to, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool write_all(handle h, const char* from, std::size_t n) noexcept {
    while (n > 0) {
        const ssize_t put = ::write(h, from, n);
        if (put < 0 && errno == EINTR) continue;  // finish the block: whole lines only
        if (put < 0) return false;
        if (put == 0) { errno = EIO; return false; }
        from += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool close(handle h) noexcept { return ::close(h) == 0; }

bool seekable(handle h) noexcept { return ::lseek(h, 0, SEEK_CUR) >= 0; }

bool write_at(handle h, std::uint64_t offset, const char* from, std::size_t n) noexcept {
    while (n > 0) {
        const ssize_t put = ::pwrite(h, from, n, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        if (put == 0) { errno = EIO; return false; }
        from += put;
        offset += static_cast<std::uint64_t>(put);
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool truncate_at(handle h, std::uint64_t size) noexcept {
    const auto at = static_cast<off_t>(size);
    return ::ftruncate(h, at) == 0 && ::lseek(h, at, SEEK_SET) == at;
}

const char* error_text(int error) noexcept { return std::strerror(error); }

}  // namespace platform
