#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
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

// The names of the new files of outputs being replaced, removed when a
// second stop signal ends the process: two for each run at once (a .gltf
// and its buffer). A slot is claimed by one thread (slot_claimed), filled,
// and only then marked named; it is given up before its name changes.
constexpr int temporary_slots = 2 * most_runs_at_once + 4;
enum slot_state : int { slot_free, slot_claimed, slot_named };
char temporary_names[temporary_slots][PATH_MAX] = {};
std::atomic<int> temporary_state[temporary_slots] = {};

void remove_temporaries() noexcept {
    for (int i = 0; i < temporary_slots; ++i)
        if (temporary_state[i].load() == slot_named) (void)::unlink(temporary_names[i]);
}

// A free slot, now claimed by the calling thread, or -1.
int claim_slot() noexcept {
    for (int i = 0; i < temporary_slots; ++i) {
        int expected = slot_free;
        if (temporary_state[i].compare_exchange_strong(expected, slot_claimed)) return i;
    }
    return -1;
}

// The first stop signal is recorded, and the display streams are put on
// the null device, so that no display write waits any more: one already
// waiting returns when interrupted, and the next one is thrown away. The
// next stop signal of any kind removes the new files of outputs being
// replaced and ends the process by its default action.
void on_stop_signal(int sig) {
    const int saved_errno = errno;
    int none = 0;
    if (!received.compare_exchange_strong(none, sig)) {
        remove_temporaries();
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        (void)sigaction(sig, &default_action, nullptr);
        (void)raise(sig);  // held back until this handler returns, then ends the process
        errno = saved_errno;
        return;
    }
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
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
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

bool is_folder(const char* path) noexcept {
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

std::string name_key(std::string_view name) { return std::string(name); }

bool names_standard_output(const char* path) noexcept {
    return std::strcmp(path, "-") == 0 || same_file(path, standard_output);
}

namespace {

// The mode bits a new file gets: 0666 less the umask.
mode_t new_file_mode() noexcept {
    const mode_t mask = ::umask(0);
    (void)::umask(mask);
    return 0666 & ~mask;
}

// The hidden new file beside `target`, its name ".NAME.quorvel-XXXXXX"
// (NAME cut so that the whole stays a valid name); false when none can be
// made there. Takes the bits, owner and group of `old` when there is one.
bool open_beside(const std::string& target, const struct stat* old, output_target& out) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    constexpr std::size_t name_max = 255 - std::char_traits<char>::length("..quorvel-XXXXXX");
    std::string temporary = folder + "." + name.substr(0, name_max) + ".quorvel-XXXXXX";
    if (temporary.size() >= PATH_MAX) return false;
    const int slot = claim_slot();
    if (slot < 0) return false;
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        temporary_state[slot].store(slot_free);
        return false;
    }
    temporary.copy(temporary_names[slot], temporary.size());
    temporary_names[slot][temporary.size()] = '\0';
    temporary_state[slot].store(slot_named);
    if (old != nullptr) {
        // The owner first: changing it may clear set-user-ID bits.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) (void)::fchown(fd, -1, old->st_gid);
        (void)::fchmod(fd, old->st_mode & 07777);
    } else {
        (void)::fchmod(fd, new_file_mode());
    }
    out.fd = fd;
    out.path = target;
    out.temporary = std::move(temporary);
    out.slot = slot;
    return true;
}

// A regular file with one link, or no file at all (but not a symbolic link
// to a missing one): replaced by a new file beside it. Returns whether that
// new file was made.
bool replace_beside(const char* path, output_target& out) {
    struct stat st {};
    if (::stat(path, &st) == 0) {
        out.existed = true;
        // A file this process may not write is not replaced either: opened
        // in place, it is refused as before.
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
            return false;
        char* real = ::realpath(path, nullptr);
        if (real == nullptr) return false;
        const std::string target = real;
        std::free(real);
        // A name that leads elsewhere than the file (a file without a name
        // of its own, reached through /proc) is written in place.
        struct stat there {};
        if (::stat(target.c_str(), &there) != 0 || there.st_dev != st.st_dev ||
            there.st_ino != st.st_ino)
            return false;
        return open_beside(target, &st, out);
    }
    if (errno != ENOENT || ::lstat(path, &st) == 0) return false;
    return open_beside(path, nullptr, out);
}

void give_up_slot(output_target& out) noexcept {
    if (out.slot >= 0) temporary_state[out.slot].store(slot_free);
    out.slot = -1;
}

}  // namespace

bool open_output(const char* path, output_target& out) noexcept {
    out = output_target{};
    if (names_standard_output(path)) {
        out.standard_output = true;
        out.fd = ::fcntl(standard_output, F_DUPFD_CLOEXEC, 3);
        return out.fd >= 0;
    }
    try {
        if (replace_beside(path, out)) return true;
    } catch (const std::bad_alloc&) {  // the names: written in place instead
    }
    out.fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    return out.fd >= 0;
}

bool commit_output(output_target& out) noexcept {
    const bool renamed = ::rename(out.temporary.c_str(), out.path.c_str()) == 0;
    if (!renamed) {
        const int error = errno;
        (void)::unlink(out.temporary.c_str());
        errno = error;
    }
    give_up_slot(out);
    out.temporary.clear();
    return renamed;
}

void discard_output(output_target& out) noexcept {
    if (!out.replacing()) return;
    (void)::unlink(out.temporary.c_str());
    give_up_slot(out);
    out.temporary.clear();
}

bool remove_file(const char* path) noexcept { return ::unlink(path) == 0; }

// The kind of file is looked at before it is opened, so that opening has
// no effect of its own (a FIFO's writer, a tape's rewind).
long read_file_start(const char* path, char* to, std::size_t n, std::uint64_t& size) noexcept {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    long got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        size = static_cast<std::uint64_t>(st.st_size);
        got = 0;
        while (static_cast<std::size_t>(got) < n) {
            const ssize_t r = ::read(fd, to + got, n - static_cast<std::size_t>(got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += r;
        }
    }
    (void)::close(fd);
    return got;
}

bool same_file(handle a, handle b) noexcept {
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool same_file(const char* path, handle h) noexcept {
    struct stat sa {
    }, sb{};
    return ::stat(path, &sa) == 0 && ::fstat(h, &sb) == 0 && sa.st_dev == sb.st_dev &&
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

bool input_ready(handle h) noexcept {
    pollfd p{h, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;  // also after a failure: the read tells it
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
    std::size_t done = 0;
    return write_all(h, from, n, done);
}

bool write_all(handle h, const char* from, std::size_t n, std::size_t& done) noexcept {
    done = 0;
    const bool all =
        put_all(from, n, [h, &done](const char* p, std::size_t left, std::size_t so_far) {
            done = so_far;
            return ::write(h, p, left);
        });
    if (all) done = n;
    return all;
}

bool close(handle h) noexcept { return ::close(h) == 0; }

bool seekable(handle h) noexcept {
    const int flags = ::fcntl(h, F_GETFL);
    return flags >= 0 && (flags & O_APPEND) == 0 && ::lseek(h, 0, SEEK_CUR) >= 0;
}

std::uint64_t position(handle h) noexcept {
    const off_t at = ::lseek(h, 0, SEEK_CUR);
    return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

bool is_terminal(handle h) noexcept { return ::isatty(h) == 1; }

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
