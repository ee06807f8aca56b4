#include "output_file.h"

#include <algorithm>
#include <cerrno>

namespace quorvel {

output_file::output_file()
    : buffer_(new char[buffer_size]), ends_(new std::uint32_t[most_pending]) {}

// Never closed: the run's own file is removed, the old one stays.
output_file::~output_file() { platform::discard_output(target_); }

output_file::opened output_file::create(const char* path, platform::handle input, bool must_seek) {
    // Opened without emptying it, so that nothing is lost before the checks.
    if (!platform::open_output(path, target_)) {
        error_ = errno;
        return opened::cannot_open;
    }
    fd_ = target_.fd;
    // Until it is settled: what the destructor leaves.
    if (target_.replacing()) fate_ = target_.existed ? fate::kept : fate::removed;
    opened why = opened::ok;
    if (platform::same_file(fd_, input) ||
        (target_.in_place != platform::no_handle && platform::same_file(target_.in_place, input)) ||
        (target_.existed && platform::same_file(target_.path.c_str(), input)))
        why = opened::same_file;
    else if (must_seek && !platform::seekable(fd_))
        why = opened::cannot_seek;
    else if (target_.standard_output)
        start_ = platform::position(fd_);  // what is there before stays
    else if (!target_.replacing() && !platform::empty_file(fd_)) {
        error_ = errno;
        why = opened::cannot_open;
    }
    if (why != opened::ok) {
        fd_ = platform::no_handle;
        platform::discard_output(target_);
    }
    return why;
}

void output_file::fail() noexcept {
    // A reader of what is written as it goes stopped reading: nothing more
    // to do, as for any writer to a closed pipe.
    if (errno == EPIPE && !target_.replacing()) platform::end_as_broken_pipe();
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    broken_ = true;
}

bool output_file::write_now(const void* from, std::size_t n) noexcept {
    if (!flush()) return false;
    std::size_t done = 0;
    const bool all = platform::write_all(fd_, static_cast<const char*>(from), n, done);
    bytes_reached_ = std::max(bytes_reached_, bytes_in_file_ + done);
    if (!all) {
        fail();
        return false;
    }
    bytes_in_file_ += n;
    return true;
}

// After a write of the buffer that went through for `done` bytes only: the
// records wholly in those bytes are in the file.
void output_file::count_written(std::size_t done) noexcept {
    bytes_reached_ = std::max(bytes_reached_, bytes_in_file_ + done);
    std::size_t whole = 0;
    std::size_t end = 0;
    for (; whole < pending_ && ends_[whole] <= done; ++whole) end = ends_[whole];
    records_in_file_ += whole;
    bytes_in_file_ += end;
    platform::note_records(records_in_file_);
}

bool output_file::flush() noexcept {
    if (!broken_ && (used_ > 0 || pending_ > 0)) {  // a welded record may add no byte
        std::size_t done = 0;
        const bool all = platform::write_all(fd_, buffer_.get(), used_, done);
        if (all) {
            bytes_in_file_ += used_;
            records_in_file_ += pending_;
            bytes_reached_ = std::max(bytes_reached_, bytes_in_file_);
            if (pending_ > 0) platform::note_records(records_in_file_);
        } else {
            const int error = errno;
            count_written(done);
            errno = error;
            fail();
        }
    }
    used_ = 0;
    pending_ = 0;
    return !broken_;
}

bool output_file::write_at(std::uint64_t offset, const void* from, std::size_t n) noexcept {
    if (platform::write_at(fd_, start_ + offset, static_cast<const char*>(from), n)) return true;
    fail();
    return false;
}

bool output_file::cut_back(std::uint64_t size) noexcept {
    QUORVEL_ASSERT(size <= bytes_in_file_);
    used_ = 0;
    pending_ = 0;
    if (!platform::seekable(fd_) || !platform::truncate_at(fd_, start_ + size)) return false;
    bytes_in_file_ = size;
    broken_ = false;
    return true;
}

bool output_file::ends_badly() const noexcept {
    return run_failed_ || error_ != 0 || platform::stop_signal() != 0;
}

bool output_file::close() noexcept {
    flush();
    platform::hold_stop_signals(true);
    const bool ok = settle(keeps_previous());
    platform::hold_stop_signals(false);
    return ok;
}

bool output_file::settle(bool keep_previous) noexcept {
    flush();
    fd_ = platform::no_handle;
    const bool replacing = target_.replacing();
    if (keep_previous && replacing) {
        platform::discard_output(target_);
        fate_ = target_.existed ? fate::kept : fate::removed;
    } else if (platform::commit_output(target_)) {
        fate_ = fate::written;
    } else {
        fail();
        if (replacing)
            fate_ = target_.touched ? fate::spoiled : target_.existed ? fate::kept : fate::removed;
    }
    return error_ == 0;
}

}  // namespace quorvel
