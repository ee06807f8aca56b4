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

// The names of the runs' own files of outputs not yet committed, removed
// when a second stop signal ends the process: two for each run at once (a
// .gltf and its buffer). A slot is claimed by one thread (slot_claimed),
// filled, and only then marked named; it is given up before its name
// changes.
constexpr int temporary_slots = 2 * most_runs_at_once + 4;
enum slot_state : int { slot_free, slot_claimed, slot_named };
char temporary_names[temporary_slots][PATH_MAX] = {};
std::atomic<int> temporary_state[temporary_slots] = {};

// Returns whether there was any.
bool remove_temporaries() noexcept {
    bool any = false;
    for (int i = 0; i < temporary_slots; ++i)
        if (temporary_state[i].load() == slot_named) {
            (void)::unlink(temporary_names[i]);
            any = true;
        }
    return any;
}

// A free slot, now claimed by the calling thread, or -1.
int claim_slot() noexcept {
    for (int i = 0; i < temporary_slots; ++i) {
        int expected = slot_free;
        if (temporary_state[i].compare_exchange_strong(expected, slot_claimed)) return i;
    }
    return -1;
}

// The notes of prepare_stop_note, and the records of note_records.
constexpr std::size_t note_max = 1024;
char notes[2][note_max] = {};  // pending, settled
std::atomic<std::uint64_t> noted_records{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "used in a signal handler");

// The decimal digits of n at p; returns their end.
char* put_number(char* p, std::uint64_t n) noexcept {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) *p++ = digits[--count];
    return p;
}

// Writes a note with its numbers filled in; only async-signal-safe calls.
void write_note(const char* note, int first, int second) noexcept {
    char line[note_max + 64];
    char* p = line;
    for (const char* c = note; *c != '\0' && p < line + note_max; ++c) {
        if (*c == '\1')
            p = put_number(p, static_cast<std::uint64_t>(first));
        else if (*c == '\2')
            p = put_number(p, static_cast<std::uint64_t>(second));
        else if (*c == '\3')
            p = put_number(p, noted_records.load());
        else
            *p++ = *c;
    }
    // Only when it goes through without waiting (a pipe with room for a
    // line this short takes it whole): the process is to end at once.
    pollfd room{standard_error, POLLOUT, 0};
    if (::poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) return;
    (void)::write(standard_error, line, static_cast<std::size_t>(p - line));
}

// The first stop signal is recorded, and the display streams are put on
// the null device, so that no display write waits any more: one already
// waiting returns when interrupted, and the next one is thrown away. The
// next stop signal of any kind removes the runs' own files of outputs not
// yet committed, says so, and ends the process by its default action.
void on_stop_signal(int sig) {
    const int saved_errno = errno;
    int first = 0;
    if (!received.compare_exchange_strong(first, sig)) {
        const bool pending = remove_temporaries();
        write_note(notes[pending ? 0 : 1], first, sig);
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
    thread_local int depth = 0;
    if (hold) {
        const sigset_t stops = stop_set();
        if (depth++ == 0) (void)pthread_sigmask(SIG_BLOCK, &stops, &before);  // valid arguments
    } else if (depth > 0 && --depth == 0) {
        (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
}

void prepare_stop_note(const char* pending, const char* settled) noexcept {
    hold_stop_signals(true);
    for (int i = 0; i < 2; ++i) {
        const char* text = i == 0 ? pending : settled;
        const std::size_t n = std::min(std::strlen(text), note_max - 1);
        std::memcpy(notes[i], text, n);
        notes[i][n] = '\0';
    }
    hold_stop_signals(false);
}

void note_records(std::uint64_t n) noexcept { noted_records.store(n, std::memory_order_relaxed); }

void end_as_broken_pipe() noexcept {
    (void)std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    (void)pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    (void)raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);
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

// Makes the run's own file from `pattern` (ending in XXXXXX) and keeps its
// name in a free slot; false when none can be made.
bool make_temporary(std::string pattern, output_target& out) {
    if (pattern.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int slot = claim_slot();
    if (slot < 0) {
        errno = EMFILE;
        return false;
    }
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        temporary_state[slot].store(slot_free);
        return false;
    }
    pattern.copy(temporary_names[slot], pattern.size());
    temporary_names[slot][pattern.size()] = '\0';
    temporary_state[slot].store(slot_named);
    out.fd = fd;
    out.temporary = std::move(pattern);
    out.slot = slot;
    return true;
}

// The hidden file beside `target`, its name ".NAME.quorvel-XXXXXX" (NAME
// cut so that the whole stays a valid name).
bool make_beside(const std::string& target, output_target& out) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = target.substr(slash == std::string::npos ? 0 : slash + 1);
    constexpr std::size_t name_max = 255 - std::char_traits<char>::length("..quorvel-XXXXXX");
    return make_temporary(folder + "." + name.substr(0, name_max) + ".quorvel-XXXXXX", out);
}

// The new file that takes the name of `target` at commit. Takes the bits,
// owner and group of `old` when there is one.
bool open_renamed(const std::string& target, const struct stat* old, output_target& out) {
    if (!make_beside(target, out)) return false;
    if (old != nullptr) {
        // The owner first: changing it may clear set-user-ID bits.
        if (::fchown(out.fd, old->st_uid, old->st_gid) != 0)
            (void)::fchown(out.fd, -1, old->st_gid);
        (void)::fchmod(out.fd, old->st_mode & 07777);
    } else {
        (void)::fchmod(out.fd, new_file_mode());
    }
    out.how = output_target::way::renamed;
    out.path = target;
    return true;
}

// The output opened for writing as it stands, and the run's own file
// beside it or in the temporary folder, copied over it at commit.
bool open_copied(const char* path, const std::string& target, output_target& out) {
    out.in_place = ::open(path, O_WRONLY | O_CLOEXEC);
    if (out.in_place < 0) return false;
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
    if (make_beside(target, out) || make_temporary(std::string(folder) + "/quorvel-XXXXXX", out)) {
        out.how = output_target::way::copied;
        out.path = path;
        return true;
    }
    const int error = errno;
    (void)::close(out.in_place);
    out.in_place = no_handle;
    errno = error;
    return false;
}

enum class opening { done, failed, as_it_goes };

// A regular file, or no file at all (but not a symbolic link to a missing
// one): written to a file of the run's own, renamed or copied.
opening open_replacing(const char* path, output_target& out) {
    struct stat st {};
    if (::stat(path, &st) != 0) {
        if (errno != ENOENT || ::lstat(path, &st) == 0) return opening::as_it_goes;
        return open_renamed(path, nullptr, out) ? opening::done : opening::as_it_goes;
    }
    if (!S_ISREG(st.st_mode)) return opening::as_it_goes;
    // A file this process may not write is refused, not replaced.
    if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return opening::as_it_goes;
    out.existed = true;
    std::string target = path;
    if (char* real = ::realpath(path, nullptr)) {
        target = real;
        std::free(real);
    }
    // A name that leads elsewhere than the file (a file without a name of
    // its own, reached through /proc) is copied over.
    struct stat there {};
    const bool own_name = ::stat(target.c_str(), &there) == 0 && there.st_dev == st.st_dev &&
                          there.st_ino == st.st_ino;
    if (st.st_nlink == 1 && own_name && open_renamed(target, &st, out)) return opening::done;
    return open_copied(path, target, out) ? opening::done : opening::failed;
}

void give_up_slot(output_target& out) noexcept {
    if (out.slot >= 0) temporary_state[out.slot].store(slot_free);
    out.slot = -1;
}

// Makes room for `size` bytes in `to` without changing it, where the file
// system can: a full disk then shows before anything is overwritten.
bool make_room(handle to, off_t size) noexcept {
#ifdef __linux__
    if (size > 0 && ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0)
        return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
#else
    (void)to;
    (void)size;
#endif
    return true;
}

// Copies all of `from` over `to` from its start, and cuts `to` there;
// `touched` tells whether writing began.
bool copy_over(handle from, handle to, bool& touched) noexcept {
    struct stat st {};
    if (::fstat(from, &st) != 0 || !make_room(to, st.st_size)) return false;
    touched = true;
    char block[1 << 16];
    off_t at = 0;
    while (at < st.st_size) {
        const ssize_t got = ::pread(from, block, sizeof block, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        const auto n = static_cast<std::size_t>(got);
        if (!write_at(to, static_cast<std::uint64_t>(at), block, n)) return false;
        at += got;
    }
    return ::ftruncate(to, st.st_size) == 0;
}

// Closes h, when open; false with errno set when that fails.
bool close_once(handle& h) noexcept {
    if (h == no_handle) return true;
    const bool closed = ::close(h) == 0;
    h = no_handle;
    return closed;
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
        const opening how = open_replacing(path, out);
        if (how != opening::as_it_goes) return how == opening::done;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    out.existed = false;
    out.fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    return out.fd >= 0;
}

bool commit_output(output_target& out) noexcept {
    bool done = false;
    int error = 0;
    if (out.how == output_target::way::copied) {
        done = copy_over(out.fd, out.in_place, out.touched);
        error = errno;
        if (!close_once(out.in_place) && done) {
            done = false;
            error = errno;
        }
    } else {
        done = close_once(out.fd) && (out.how != output_target::way::renamed ||
                                      ::rename(out.temporary.c_str(), out.path.c_str()) == 0);
        error = errno;
        if (done) give_up_slot(out);  // its name is the output's now
    }
    discard_output(out);
    if (!done) errno = error;
    return done;
}

void discard_output(output_target& out) noexcept {
    const int error = errno;
    (void)close_once(out.fd);
    (void)close_once(out.in_place);
    if (out.slot >= 0) (void)::unlink(out.temporary.c_str());
    give_up_slot(out);
    out.temporary.clear();
    errno = error;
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
