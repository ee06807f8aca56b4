// What the converter needs of the operating system: files read and written
// as plain bytes (the formats' own text rules are applied by the program, so
// nothing here may add or drop a byte), the standard streams, and the
// signals that ask a run to stop. One implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace quorvel {

namespace platform {

// A file descriptor; -1 is none. Failures leave the cause in errno.
using handle = int;
inline constexpr handle no_handle = -1;
inline constexpr handle standard_input = 0;
inline constexpr handle standard_output = 1;
inline constexpr handle standard_error = 2;

// Makes sure 0, 1 and 2 are open (on the null device when they were closed,
// so that no file opened later takes their place), puts standard output into
// byte mode, and makes writing to a closed pipe an ordinary error.
void prepare_standard_streams() noexcept;

// The command line as UTF-8 strings; argv itself where the system already
// hands it over that way. The strings live until the process ends.
char** arguments(int argc, char** argv) noexcept;

// From now on the first of the usual stop signals (interrupt, terminate,
// hang-up) only records its number, once, for stop_signal(); any stop
// signal after it ends the process at once. One that was ignored when the
// program started stays ignored.
void catch_stop_signals() noexcept;
// The number of the first stop signal received, or 0. It never changes
// once set.
int stop_signal() noexcept;

// Marks h, a display stream (standard output, the terminal), as one whose
// text is thrown away once a stop signal has come, so that a reader who
// stopped reading, or a stopped terminal, never holds up a stop. Call before
// catch_stop_signals.
void discard_after_stop(handle h) noexcept;
// Cuts short a write that thread t is waiting in, so that it finds its
// display stream already given up. For use after a stop signal.
void interrupt_thread(std::thread& t) noexcept;

// Holds the stop signals back from the calling thread, or lets them in
// again as before; pairs may nest. A thread started while they are held
// keeps them held back for good, so that they go to the thread that waits
// for input.
void hold_stop_signals(bool hold) noexcept;

// How many processors this process may run on (at least 1).
int processors() noexcept;
// The most conversion runs one process makes at once (the new files of
// their outputs are all tracked for the stop signals).
inline constexpr int most_runs_at_once = 128;

// Whether path is a folder; false with errno set when it is not, or cannot
// be looked at.
bool is_folder(const char* path) noexcept;
// A file name as the file system compares it: two names with the same key
// name the same file in one folder (on Windows, whatever their case).
std::string name_key(std::string_view name);

// Opens for reading; a directory is refused (EISDIR).
handle open_input(const char* path) noexcept;
// Removes the file of that name.
bool remove_file(const char* path) noexcept;
// Whether path names standard output: "-" (a file of that name is "./-"),
// or any name of the file standard output goes to (/dev/stdout, a
// redirection to the same file).
bool names_standard_output(const char* path) noexcept;

// An output file while it is written, as open_output leaves it. Whatever
// is there under that name before stays whole and unchanged until
// commit_output, which a run calls only once it has completed:
// - renamed: a regular file with one link, also one reached through
//   symbolic links (which stay links), or a new file, is written as a new
//   hidden file beside it, ".NAME.quorvel-XXXXXX", that takes its name at
//   commit. The new file gets the replaced file's permission bits, and its
//   owner and group where the system allows; a file new to the folder the
//   usual bits for a new file.
// - copied: a regular file that cannot be replaced by a rename (more than
//   one link, a folder where no new file can be made, a name that does not
//   lead to the file) is opened for writing as it stands, and the run
//   writes a file of its own, beside it or else in the temporary folder,
//   whose bytes are copied over it at commit: links, inode, bits and owner
//   stay.
// - as_it_goes: standard output (see names_standard_output), which fd then
//   shares; a device, FIFO or terminal; a file a dangling symbolic link
//   leads to. Nothing there is kept.
// A file this process may not write is refused.
struct output_target {
    enum class way { as_it_goes, renamed, copied };
    handle fd = no_handle;  // where the run writes
    way how = way::as_it_goes;
    bool standard_output = false;  // fd is a copy of standard output
    bool existed = false;          // a regular file was there, to be kept until commit
    std::string path;              // renamed: the file replaced, links followed
    std::string temporary;         // renamed, copied: the run's own file
    handle in_place = no_handle;   // copied: the output itself, open for writing
    int slot = -1;                 // where temporary is kept for the stop signals
    bool touched = false;          // copied: commit began to write over the output
    bool replacing() const noexcept { return how != way::as_it_goes; }
};
// Opens path for writing as above, creating a missing file; an existing
// file written as it goes is not emptied. False with errno set on failure.
bool open_output(const char* path, output_target& out) noexcept;
// Closes fd, and the run's own file takes the place of the output: renamed,
// or its bytes copied over the output (first making room for them, so that
// a full disk is found before the output is touched). False with errno set
// when that fails; the run's file is then removed, and a renamed output
// stays as it was. Call with the stop signals held.
bool commit_output(output_target& out) noexcept;
// Closes fd and removes the run's own file: the output stays as it was.
// Does nothing more when called again.
void discard_output(output_target& out) noexcept;

// The first bytes of the file at path, up to n of them into `to`, when path
// names an existing regular file (links followed) that can be read; size
// is then its size. -1 for anything else (no such file, a directory, a
// device or FIFO, which are not opened at all).
long read_file_start(const char* path, char* to, std::size_t n, std::uint64_t& size) noexcept;
// The line a second stop signal writes on standard error as it ends the
// process, prepared beforehand so that the handler only copies it: in
// `pending` (while a run's own file waits for commit; the handler removes
// it) and `settled` (any other time), "\1" stands for the first signal's
// number, "\2" for the second's and "\3" for the records noted by
// note_records. Each at most 1023 bytes.
void prepare_stop_note(const char* pending, const char* settled) noexcept;
// The records in the output file so far, for the note.
void note_records(std::uint64_t n) noexcept;

// Ends the process at once as a writer to a closed pipe is ended: by
// SIGPIPE where there is one (status 141 in a shell), else with status 141.
[[noreturn]] void end_as_broken_pipe() noexcept;

// Whether both name the same file.
bool same_file(handle a, handle b) noexcept;
// Whether path names the file of h.
bool same_file(const char* path, handle h) noexcept;
// Empties a regular file; other kinds of file are left as they are.
bool empty_file(handle h) noexcept;

// Whether everything written to h is thrown away unseen (the null device).
bool discards_output(handle h) noexcept;

// Whether a read of h would return without waiting: always for a file on
// disk; for a pipe, FIFO or terminal when bytes are there or the other end
// is closed.
bool input_ready(handle h) noexcept;
// Up to n bytes; 0 at the end of the file, -1 on failure. Fails with EINTR
// when a stop signal arrives while it waits.
long read_some(handle h, char* to, std::size_t n) noexcept;
// All n bytes, unless it fails.
bool write_all(handle h, const char* from, std::size_t n) noexcept;
// The same; `done` is set to the bytes that went through, all n or fewer
// when it fails (a size limit or a full disk lets part of a write through).
bool write_all(handle h, const char* from, std::size_t n, std::size_t& done) noexcept;
bool close(handle h) noexcept;

// Whether h can go back to an earlier place: a file on disk, not a pipe or
// a terminal, and not opened for appending, where every write goes to the
// end.
bool seekable(handle h) noexcept;
// Where the next write to h goes, or 0 where it has no place (a pipe).
std::uint64_t position(handle h) noexcept;
// Whether h is a terminal.
bool is_terminal(handle h) noexcept;
// Writes all n bytes at offset; where write_all goes on is unchanged.
bool write_at(handle h, std::uint64_t offset, const char* from, std::size_t n) noexcept;
// Cuts the file to size bytes and goes on writing there.
bool truncate_at(handle h, std::uint64_t size) noexcept;

// The system's text for an errno value.
const char* error_text(int error) noexcept;

}  // namespace platform

}  // namespace quorvel
