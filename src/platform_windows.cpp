// The platform layer on Windows, over the C runtime's file descriptors.
//
// Every descriptor is in binary mode, so the runtime neither adds carriage
// returns nor stops at a Ctrl-Z: the program applies those rules itself.
// Names arrive as UTF-8 and are opened by their UTF-16 form, so that names
// outside the ANSI code page reach the file system unchanged.
//
// Stop signals are the console's control events: Ctrl-C is reported as 2
// (the number of SIGINT), Ctrl-Break, closing the console window, logging
// off and shutting down as 15 (SIGTERM). A read that waits on a pipe or the
// console is not cut short by them; the run sees the flag after the read
// returns. The first event is recorded once; any after it ends the process
// through the system's default handler. Once one has come, what is written
// to the display streams is thrown away; a console write already waiting
// (a paused console window) is not cut short.
#include "platform.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

namespace quorvel {

namespace platform {

namespace {

std::atomic<int> received{0};

// The display streams, set before the handler is installed.
handle discarded[4] = {no_handle, no_handle, no_handle, no_handle};
int discarded_count = 0;

bool is_discarded(handle h) noexcept {
    return received.load() != 0 &&
           std::find(discarded, discarded + discarded_count, h) != discarded + discarded_count;
}

constexpr int signal_interrupt = 2;
constexpr int signal_terminate = 15;

// UTF-8 to UTF-16; false (errno EINVAL) for a name that is not UTF-8.
bool widen(const char* text, std::wstring& wide) noexcept {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0) {
        errno = EINVAL;
        return false;
    }
    wide.assign(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), n);
    return true;
}

// UTF-16 to UTF-8.
std::string narrow_string(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
    text.pop_back();  // the NUL
    return text;
}

// UTF-16 to a new UTF-8 string that lives until the process ends.
char* narrow(const wchar_t* wide) noexcept {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    char* text = new char[static_cast<std::size_t>(n)];
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, n, nullptr, nullptr);
    return text;
}

// Opens a wide name; a folder, which the runtime refuses with EACCES, is
// reported as EISDIR as on other systems.
handle open_wide(const char* path, int flags) noexcept {
    std::wstring name;
    if (!widen(path, name)) return no_handle;
    const int fd = ::_wopen(name.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0 && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;
    }
    return fd;
}

HANDLE system_handle(handle h) noexcept { return reinterpret_cast<HANDLE>(::_get_osfhandle(h)); }

bool is_console(HANDLE h) noexcept {
    DWORD mode = 0;
    return GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

// Text for the console goes out as UTF-16, so that file names in messages
// show as they are whatever the console's code page. The program's texts are
// short; anything longer is written as bytes.
constexpr std::size_t console_text_max = std::size_t{1} << 20;

bool write_console(HANDLE h, const char* from, std::size_t n) noexcept {
    const int size = static_cast<int>(n);
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, from, size, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(wide_size));
    MultiByteToWideChar(CP_UTF8, 0, from, size, wide.data(), wide_size);
    DWORD put = 0;
    for (std::size_t at = 0; at < wide.size(); at += put)
        if (!WriteConsoleW(h, wide.data() + at, static_cast<DWORD>(wide.size() - at), &put,
                           nullptr) ||
            put == 0) {
            errno = EIO;
            return false;
        }
    return true;
}

// While held (a file copied over the output, or renamed into its place),
// the events wait.
std::atomic<int> held{0};
// Runs' own files not yet committed.
std::atomic<int> pending_files{0};

// The notes of prepare_stop_note, and the records of note_records.
constexpr std::size_t note_max = 1024;
char notes[2][note_max] = {};  // pending, settled
std::atomic<std::uint64_t> noted_records{0};

// Writes a note with its numbers filled in.
void write_note(const char* note, int first, int second) {
    std::string line;
    for (const char* c = note; *c != '\0'; ++c) {
        if (*c == '\1')
            line += std::to_string(first);
        else if (*c == '\2')
            line += std::to_string(second);
        else if (*c == '\3')
            line += std::to_string(noted_records.load());
        else
            line += *c;
    }
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &put,
              nullptr);
}

BOOL WINAPI on_control(DWORD event) {
    while (held.load() > 0) Sleep(10);
    const int sig = event == CTRL_C_EVENT ? signal_interrupt : signal_terminate;
    int first = 0;
    if (!received.compare_exchange_strong(first, sig)) {
        // A second one: the default handler ends the process.
        try {
            write_note(notes[pending_files.load() > 0 ? 0 : 1], first, sig);
        } catch (...) {  // no memory for the line: ended without it
        }
        return FALSE;
    }
    // After these three the system ends the process once this returns: give
    // the run a few seconds to close its output first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4000);
    return TRUE;
}

// Puts a descriptor without a system handle on the null device.
void open_on_null(int fd) noexcept {
    const int null = ::_wopen(L"NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (null < 0 || ::_dup2(null, fd) != 0) ExitProcess(126);
    ::_close(null);
}

}  // namespace

void prepare_standard_streams() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) < 0) open_on_null(fd);
        ::_setmode(fd, _O_BINARY);
    }
}

// The wide command line converted to UTF-8. Should its parse come to another
// number of arguments than the runtime's, the runtime's own are kept.
char** arguments(int argc, char** argv) noexcept {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return argv;
    if (count != argc) {
        LocalFree(wide);
        return argv;
    }
    char** args = new char*[static_cast<std::size_t>(count) + 1];
    for (int i = 0; i < count; ++i) {
        args[i] = narrow(wide[i]);
        if (args[i] == nullptr) args[i] = argv[i];
    }
    args[count] = nullptr;
    LocalFree(wide);
    return args;
}

// Once: a handler added twice would be called twice for one event.
void catch_stop_signals() noexcept {
    static std::atomic<bool> done{false};
    if (!done.exchange(true)) SetConsoleCtrlHandler(on_control, TRUE);
}

int stop_signal() noexcept { return received.load(); }

void discard_after_stop(handle h) noexcept {
    if (h >= 0 && discarded_count < static_cast<int>(std::size(discarded)))
        discarded[discarded_count++] = h;
}

// The display streams are only written between checks of the flag.
void interrupt_thread(std::thread&) noexcept {}

// Console control events are handled on a thread of their own, which waits
// while they are held.
void hold_stop_signals(bool hold) noexcept {
    if (hold)
        held.fetch_add(1);
    else
        held.fetch_sub(1);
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

// No SIGPIPE here: the status a shell shows for it.
void end_as_broken_pipe() noexcept { ExitProcess(141); }

int processors() noexcept {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    return std::popcount(static_cast<unsigned long long>(process));
}

handle open_input(const char* path) noexcept { return open_wide(path, _O_RDONLY); }

namespace {

bool same_information(const BY_HANDLE_FILE_INFORMATION& a,
                      const BY_HANDLE_FILE_INFORMATION& b) noexcept {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// What the system says of the file a wide name reaches; false when there is
// none, or it cannot tell.
bool information_of(const std::wstring& name, BY_HANDLE_FILE_INFORMATION& info) noexcept {
    const HANDLE h =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return known;
}

// A new file from `folder` + `prefix` and six hex digits, created
// exclusively; false when none can be made there.
bool make_temporary(const std::wstring& folder, const std::wstring& prefix, output_target& out) {
    unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 12);
    for (int attempt = 0; attempt < 16; ++attempt) {
        seed = seed * 1103515245U + 12345U;
        wchar_t suffix[8];
        (void)swprintf(suffix, 8, L"%06x", (seed >> 8) & 0xffffffU);
        const std::wstring temporary = folder + prefix + suffix;
        const int fd =
            ::_wopen(temporary.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            out.fd = fd;
            out.temporary = narrow_string(temporary);
            pending_files.fetch_add(1);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// The hidden new file beside `name`, ".NAME.quorvel-XXXXXX".
bool make_beside(const std::wstring& name, output_target& out) {
    const std::size_t slash = name.find_last_of(L"\\/:");
    const std::wstring folder = slash == std::wstring::npos ? L"" : name.substr(0, slash + 1);
    const std::wstring base = name.substr(slash == std::wstring::npos ? 0 : slash + 1);
    return make_temporary(folder, L"." + base + L".quorvel-", out);
}

enum class kind { none, replaceable, copied, as_it_goes };

// What a wide name holds: nothing, a regular file with one link that may be
// written (renamed over), another disk file (copied over), or something
// else (a device such as NUL opens, and is written as it goes).
kind kind_of(const std::wstring& name) noexcept {
    const HANDLE h =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? kind::none : kind::as_it_goes;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(h);
    if (!disk || (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return kind::as_it_goes;
    return info.nNumberOfLinks == 1 ? kind::replaceable : kind::copied;
}

// The output opened for writing as it stands, and the run's own file
// beside it or in the temporary folder, copied over it at commit.
bool open_copied(const char* path, const std::wstring& name, output_target& out) {
    out.in_place = open_wide(path, _O_WRONLY);
    if (out.in_place < 0) return false;
    wchar_t folder[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (make_beside(name, out) ||
        (n > 0 && n <= MAX_PATH && make_temporary(folder, L"quorvel-", out))) {
        out.how = output_target::way::copied;
        out.path = path;
        return true;
    }
    ::_close(out.in_place);
    out.in_place = no_handle;
    return false;
}

// Copies all of `from` over `to` from its start, and cuts `to` there.
bool copy_over(handle from, handle to, bool& touched) noexcept {
    const __int64 size = ::_lseeki64(from, 0, SEEK_END);
    if (size < 0 || ::_lseeki64(from, 0, SEEK_SET) != 0 || ::_lseeki64(to, 0, SEEK_SET) != 0)
        return false;
    touched = true;
    static char block[1 << 16];
    for (__int64 at = 0; at < size;) {
        const int got = ::_read(from, block, sizeof block);
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        if (!write_all(to, block, static_cast<std::size_t>(got))) return false;
        at += got;
    }
    return ::_chsize_s(to, size) == 0;
}

void close_once(handle& h) noexcept {
    if (h != no_handle) ::_close(h);
    h = no_handle;
}

}  // namespace

bool is_folder(const char* path) noexcept {
    std::wstring name;
    if (!widen(path, name)) return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = ENOENT;
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    errno = ENOTDIR;
    return false;
}

// Upper case by the system's table, as NTFS compares names.
std::string name_key(std::string_view name) {
    const std::string text(name);
    std::wstring wide;
    if (!widen(text.c_str(), wide)) return text;
    if (!wide.empty() && wide.back() == L'\0') wide.pop_back();
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return narrow_string(wide);
}

bool names_standard_output(const char* path) noexcept {
    return std::strcmp(path, "-") == 0 || same_file(path, standard_output);
}

// A regular file with one link, or none at all: replaced by a new file
// beside it. ReplaceFileW gives the new file the old one's attributes and
// security. Another disk file: copied over at commit.
bool open_output(const char* path, output_target& out) noexcept {
    out = output_target{};
    if (names_standard_output(path)) {
        out.standard_output = true;
        out.fd = ::_dup(standard_output);
        return out.fd >= 0;
    }
    std::wstring name;
    if (!widen(path, name)) return false;
    try {
        const kind k = kind_of(name);
        out.existed = k == kind::replaceable || k == kind::copied;
        if (k == kind::none || k == kind::replaceable) {
            if (make_beside(name, out)) {
                out.how = output_target::way::renamed;
                out.path = narrow_string(name);
                return true;
            }
            if (k == kind::replaceable) return open_copied(path, name, out);
        } else if (k == kind::copied) {
            return open_copied(path, name, out);
        }
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    out.existed = false;
    out.fd = open_wide(path, _O_WRONLY | _O_CREAT);
    return out.fd >= 0;
}

bool commit_output(output_target& out) noexcept {
    bool done = false;
    int error = 0;
    if (out.how == output_target::way::copied) {
        done = copy_over(out.fd, out.in_place, out.touched);
        error = errno;
        if (::_close(out.in_place) != 0 && done) {
            done = false;
            error = errno;
        }
        out.in_place = no_handle;
    } else {
        done = ::_close(out.fd) == 0;
        error = errno;
        out.fd = no_handle;
        std::wstring from, to;
        if (done && out.how == output_target::way::renamed) {
            done =
                widen(out.temporary.c_str(), from) && widen(out.path.c_str(), to) &&
                ((out.existed && ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
                 MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
            error = EACCES;
            if (done) {
                out.temporary.clear();
                pending_files.fetch_sub(1);
            }
        }
    }
    discard_output(out);
    if (!done) errno = error;
    return done;
}

void discard_output(output_target& out) noexcept {
    const int error = errno;
    close_once(out.fd);
    close_once(out.in_place);
    if (!out.temporary.empty()) {
        std::wstring name;
        if (widen(out.temporary.c_str(), name)) DeleteFileW(name.c_str());
        out.temporary.clear();
        pending_files.fetch_sub(1);
    }
    errno = error;
}

bool remove_file(const char* path) noexcept {
    std::wstring name;
    return widen(path, name) && ::_wremove(name.c_str()) == 0;
}

long read_file_start(const char* path, char* to, std::size_t n, std::uint64_t& size) noexcept {
    std::wstring name;
    if (!widen(path, name)) return -1;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    const int fd = ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return -1;
    long got = -1;
    struct _stati64 st {};
    if (::_fstati64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG) {
        size = static_cast<std::uint64_t>(st.st_size);
        got = 0;
        while (static_cast<std::size_t>(got) < n) {
            const int r =
                ::_read(fd, to + got, static_cast<unsigned>(n - static_cast<std::size_t>(got)));
            if (r <= 0) break;
            got += r;
        }
    }
    (void)::_close(fd);
    return got;
}

bool same_file(handle a, handle b) noexcept {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return GetFileInformationByHandle(system_handle(a), &ia) &&
           GetFileInformationByHandle(system_handle(b), &ib) && same_information(ia, ib);
}

bool same_file(const char* path, handle h) noexcept {
    std::wstring name;
    BY_HANDLE_FILE_INFORMATION ip{}, ih{};
    return widen(path, name) && information_of(name, ip) &&
           GetFileInformationByHandle(system_handle(h), &ih) && same_information(ip, ih);
}

bool empty_file(handle h) noexcept {
    const HANDLE sys = system_handle(h);
    if (sys == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    return GetFileType(sys) != FILE_TYPE_DISK || ::_chsize_s(h, 0) == 0;
}

// The null device cannot be told apart from other character devices (a
// printer port) here, so nothing is taken for it.
bool discards_output(handle) noexcept { return false; }

// A console is taken to wait always: it has no count of what it holds
// that a read would take.
bool input_ready(handle h) noexcept {
    const HANDLE sys = system_handle(h);
    DWORD waiting = 0;
    switch (GetFileType(sys)) {
        case FILE_TYPE_DISK:
            return true;
        case FILE_TYPE_PIPE:
            // Fails once the writer has closed the pipe: the read then ends at once.
            return !PeekNamedPipe(sys, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0;
        default:
            return false;
    }
}

long read_some(handle h, char* to, std::size_t n) noexcept {
    if (received.load() != 0) {
        errno = EINTR;
        return -1;
    }
    return ::_read(h, to, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
}

bool write_all(handle h, const char* from, std::size_t n) noexcept {
    std::size_t done = 0;
    return write_all(h, from, n, done);
}

bool write_all(handle h, const char* from, std::size_t n, std::size_t& done) noexcept {
    done = 0;
    if (is_discarded(h)) {
        done = n;
        return true;
    }
    if (n > 0 && n <= console_text_max && is_console(system_handle(h))) {
        const bool all = write_console(system_handle(h), from, n);
        done = all ? n : 0;
        return all;
    }
    while (done < n) {
        const int put = ::_write(h, from + done,
                                 static_cast<unsigned>(std::min<std::size_t>(n - done, INT_MAX)));
        if (put < 0) {
            // A pipe whose reader went away; the runtime does not say so.
            // It gives EINVAL when the reader leaves while the write waits
            // for room, with no error of the system left to tell.
            const DWORD why = GetLastError();
            if (why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE ||
                why == ERROR_PIPE_NOT_CONNECTED ||
                (errno == EINVAL && GetFileType(system_handle(h)) == FILE_TYPE_PIPE))
                errno = EPIPE;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool seekable(handle h) noexcept {
    const HANDLE sys = system_handle(h);
    return sys != INVALID_HANDLE_VALUE && GetFileType(sys) == FILE_TYPE_DISK;
}

std::uint64_t position(handle h) noexcept {
    const __int64 at = ::_lseeki64(h, 0, SEEK_CUR);
    return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

bool is_terminal(handle h) noexcept { return is_console(system_handle(h)); }

// Goes to offset, writes, and comes back to where it was.
bool write_at(handle h, std::uint64_t offset, const char* from, std::size_t n) noexcept {
    const __int64 back = ::_lseeki64(h, 0, SEEK_CUR);
    if (back < 0 || ::_lseeki64(h, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
    const bool done = write_all(h, from, n);
    const int error = errno;
    if (::_lseeki64(h, back, SEEK_SET) < 0) return false;
    errno = error;
    return done;
}

bool truncate_at(handle h, std::uint64_t size) noexcept {
    const auto at = static_cast<__int64>(size);
    return ::_chsize_s(h, at) == 0 && ::_lseeki64(h, at, SEEK_SET) == at;
}

bool close(handle h) noexcept { return ::_close(h) == 0; }

const char* error_text(int error) noexcept { return std::strerror(error); }

}  // namespace platform

}  // namespace quorvel
