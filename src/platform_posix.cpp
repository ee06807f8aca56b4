#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <thread>

#include <pthread.h>
#include <sched.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace platform {

namespace {

// The first stop signal, set once: later ones end the process before they
// could take its place.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int stop_count = static_cast<int>(std::size(stop_signals));
// Cuts short a write that the display thread waits in; see interrupt_thread.
constexpr int wake_signal = SIGUSR1;

// All of these are set before the handler is installed and only read by it.
bool caught[stop_count] = {};  // not ignored when the program started
int null_device = -1;
bool wake_caught = false;  // else the wake signal would end the process
int discarded[4] = {-1, -1, -1, -1};
int discarded_count = 0;

// The first stop signal is recorded; from then on every stop signal has its
// default action, so the next one of any kind ends the process, and the
// display streams are put on the null device, so that no display write
// waits any more: one already waiting returns when interrupted, and the
// next one is thrown away.
void on_stop_signal(int sig) {
    const int saved_errno = errno;
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    int none = 0;
    if (!received.compare_exchange_strong(none, sig)) {
        // Only when two came at once, on two threads: the second one ends it.
        (void)sigaction(sig, &default_action, nullptr);
        (void)raise(sig);
        errno = saved_errno;
        return;
    }
    for (int i = 0; i < stop_count; ++i)
        if (caught[i]) (void)sigaction(stop_signals[i], &default_action, nullptr);
    if (null_device >= 0)
        for (int i = 0; i < discarded_count; ++i) (void)dup2(null_device, discarded[i]);
    errno = saved_errno;
}

// Only interrupts the system call the thread waits in.
void on_wake_signal(int) {}

sigset_t stop_set() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : stop_signals) sigaddset(&set, sig);
    return set;
}

enum class wait_result { ready, stopped, failed };

// Waits until h can be read, with the stop signals let through only while
// it waits: a signal that came before is seen here, not lost until the
// next block arrives.
wait_result wait_readable(handle h) noexcept {
    const sigset_t stops = stop_set();
    sigset_t before;
    if (pthread_sigmask(SIG_BLOCK, &stops, &before) != 0) return wait_result::failed;
    int ready = 0;
    int error = 0;
    if (received.load() == 0) {
        pollfd p{h, POLLIN, 0};
        ready = ::ppoll(&p, 1, nullptr, &before);
        error = errno;
    }
    (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (received.load() != 0) return wait_result::stopped;
    if (ready < 0 && error != EINTR) {
        errno = error;
        return wait_result::failed;
    }
    return wait_result::ready;  // after EINTR from another signal: read() waits again
}

bool handler_is(int sig, void (*handler)(int)) noexcept {
    struct sigaction now {};
    return sigaction(sig, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 &&
           now.sa_handler == handler;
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

// A stop signal that was ignored when the program started stays ignored,
// as the one who started it asked (nohup, a background job).
void catch_stop_signals() noexcept {
    null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    struct sigaction wake {};
    wake.sa_handler = on_wake_signal;
    sigemptyset(&wake.sa_mask);
    wake_caught = sigaction(wake_signal, &wake, nullptr) == 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sa.sa_mask = stop_set();  // one handler at a time on this thread
    sa.sa_flags = 0;          // no SA_RESTART: a waiting read returns
    for (int i = 0; i < stop_count; ++i) {
        if (handler_is(stop_signals[i], SIG_IGN)) continue;
        caught[i] = sigaction(stop_signals[i], &sa, nullptr) == 0;
    }
}

int stop_signal() noexcept { return received.load(); }

void discard_after_stop(handle h) noexcept {
    if (h >= 0 && discarded_count < static_cast<int>(std::size(discarded)))
        discarded[discarded_count++] = h;
}

void interrupt_thread(std::thread& t) noexcept {
    if (wake_caught && t.joinable()) (void)pthread_kill(t.native_handle(), wake_signal);
}

// Letting them in again restores the mask from before they were held.
void hold_stop_signals(bool hold) noexcept {
    thread_local sigset_t before;
    if (hold) {
        const sigset_t stops = stop_set();
        (void)pthread_sigmask(SIG_BLOCK, &stops, &before);  // cannot fail: valid arguments
    } else {
        (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

int processors() noexcept {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
    return static_cast<int>(std::max(::sysconf(_SC_NPROCESSORS_ONLN), 1L));
}

// A directory opens for reading here but cannot be read: it is refused now,
// before the output is created or emptied.
handle open_input(const char* path) noexcept {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return no_handle;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        (void)::close(fd);  // read nothing; the error to report is the one before
        errno = error;
        return no_handle;
    }
    return fd;
}

handle open_output(const char* path) noexcept {
    return ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

bool remove_file(const char* path) noexcept { return ::unlink(path) == 0; }

bool same_file(handle a, handle b) noexcept {
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool empty_file(handle h) noexcept {
    struct stat st {};
    if (::fstat(h, &st) != 0) return false;
    return !S_ISREG(st.st_mode) || ::ftruncate(h, 0) == 0;
}

bool discards_output(handle h) noexcept {
    struct stat out {
    }, null{};
    return ::fstat(h, &out) == 0 && S_ISCHR(out.st_mode) && ::stat("/dev/null", &null) == 0 &&
           out.st_rdev == null.st_rdev;
}

long read_some(handle h, char* to, std::size_t n) noexcept {
    for (;;) {
        const wait_result waited = wait_readable(h);
        if (waited == wait_result::stopped) {
            errno = EINTR;
            return -1;
        }
        if (waited == wait_result::failed) return -1;
        const ssize_t got = ::read(h, to, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

namespace {

// Writes all n bytes by `put(from, n, done)`, a write or pwrite of the
// bytes left after `done`, going on after a short write or an
// interruption; false with errno set when it fails.
template <class Put>
bool put_all(const char* from, std::size_t n, Put put) noexcept {
    for (std::size_t done = 0; done < n;) {
        const ssize_t wrote = put(from + done, n - done, done);
        // Finish the block: whole lines only. A display stream is on the
        // null device once a stop signal has come, so this ends quickly.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

bool write_all(handle h, const char* from, std::size_t n) noexcept {
    return put_all(
        from, n, [h](const char* p, std::size_t left, std::size_t) { return ::write(h, p, left); });
}

bool close(handle h) noexcept { return ::close(h) == 0; }

bool seekable(handle h) noexcept { return ::lseek(h, 0, SEEK_CUR) >= 0; }

bool write_at(handle h, std::uint64_t offset, const char* from, std::size_t n) noexcept {
    return put_all(from, n, [h, offset](const char* p, std::size_t left, std::size_t done) {
        return ::pwrite(h, p, left, static_cast<off_t>(offset + done));
    });
}

bool truncate_at(handle h, std::uint64_t size) noexcept {
    const auto at = static_cast<off_t>(size);
    return ::ftruncate(h, at) == 0 && ::lseek(h, at, SEEK_SET) == at;
}

const char* error_text(int error) noexcept { return std::strerror(error); }

}  // namespace platform

}  // namespace quorvel
