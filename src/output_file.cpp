#include "output_file.h"

#include <algorithm>
#include <cerrno>

namespace quorvel {

output_file::output_file()
    : buffer_(new char[buffer_size]), ends_(new std::uint32_t[most_pending]) {}

// Never closed: a new file is removed, the old one stays.
output_file::~output_file() {
    if (fd_ != platform::no_handle) platform::close(fd_);
    platform::discard_output(target_);
}

output_file::opened output_file::create(const char* path, platform::handle input, bool must_seek) {
    // Opened without emptying it, so that nothing is lost before the checks.
    if (!platform::open_output(path, target_)) {
        error_ = errno;
        return opened::cannot_open;
    }
    fd_ = target_.fd;
    opened why = opened::ok;
    if (platform::same_file(fd_, input) || (target_.replacing() && target_.existed &&
                                            platform::same_file(target_.path.c_str(), input)))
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
        platform::close(fd_);
        fd_ = platform::no_handle;
        platform::discard_output(target_);
    }
    return why;
}

void output_file::fail() noexcept {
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
}

bool output_file::flush() noexcept {
    if (!broken_ && (used_ > 0 || pending_ > 0)) {  // a welded record may add no byte
        std::size_t done = 0;
        const bool all = platform::write_all(fd_, buffer_.get(), used_, done);
        if (all) {
            bytes_in_file_ += used_;
            records_in_file_ += pending_;
            bytes_reached_ = std::max(bytes_reached_, bytes_in_file_);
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

// A run that failed with no record in the file leaves a file that was there
// before as it was; any other run puts the new file in its place.
bool output_file::close() noexcept {
    flush();
    if (fd_ != platform::no_handle && !platform::close(fd_)) fail();
    fd_ = platform::no_handle;
    if (target_.replacing()) {
        kept_previous_ = target_.existed && records_in_file_ == 0 && (run_failed_ || error_ != 0);
        if (kept_previous_)
            platform::discard_output(target_);
        else if (!platform::commit_output(target_))
            fail();
    }
    return error_ == 0;
}

}  // namespace quorvel
