// What the converter needs of the operating system: files read and written
// as plain bytes (the formats' own text rules are applied by the program, so
// nothing here may add or drop a byte), the standard streams, and the
// signals that ask a run to stop. One implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>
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
// again as before. A thread started while they are held keeps them held
// back for good, so that they go to the thread that waits for input.
void hold_stop_signals(bool hold) noexcept;

// How many processors this process may run on (at least 1).
int processors() noexcept;

// Opens for reading; a directory is refused (EISDIR).
handle open_input(const char* path) noexcept;
// Opens for writing, creating a missing file; an existing one is not emptied.
handle open_output(const char* path) noexcept;
// Removes the file of that name.
bool remove_file(const char* path) noexcept;
// Whether both name the same file.
bool same_file(handle a, handle b) noexcept;
// Empties a regular file; other kinds of file are left as they are.
bool empty_file(handle h) noexcept;

// Whether everything written to h is thrown away unseen (the null device).
bool discards_output(handle h) noexcept;

// Up to n bytes; 0 at the end of the file, -1 on failure. Fails with EINTR
// when a stop signal arrives while it waits.
long read_some(handle h, char* to, std::size_t n) noexcept;
// All n bytes, unless it fails.
bool write_all(handle h, const char* from, std::size_t n) noexcept;
bool close(handle h) noexcept;

// Whether h can go back to an earlier place: a file on disk, not a pipe or
// a terminal.
bool seekable(handle h) noexcept;
// Writes all n bytes at offset; where write_all goes on is unchanged.
bool write_at(handle h, std::uint64_t offset, const char* from, std::size_t n) noexcept;
// Cuts the file to size bytes and goes on writing there.
bool truncate_at(handle h, std::uint64_t size) noexcept;

// The system's text for an errno value.
const char* error_text(int error) noexcept;

}  // namespace platform

}  // namespace quorvel
