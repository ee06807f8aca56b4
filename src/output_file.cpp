#include "output_file.h"

#include <cerrno>

namespace quorvel {

output_file::output_file() : buffer_(new char[buffer_size]) {}

output_file::~output_file() {
    if (fd_ != platform::no_handle) platform::close(fd_);
}

output_file::opened output_file::create(const char* path, platform::handle input, bool must_seek) {
    // Opened without emptying it, so that nothing is lost before the checks.
    fd_ = platform::open_output(path);
    if (fd_ == platform::no_handle) {
        error_ = errno;
        return opened::cannot_open;
    }
    opened why = opened::ok;
    if (platform::same_file(fd_, input))
        why = opened::same_file;
    else if (must_seek && !platform::seekable(fd_))
        why = opened::cannot_seek;
    else if (!platform::empty_file(fd_)) {
        error_ = errno;
        why = opened::cannot_open;
    }
    if (why != opened::ok) {
        platform::close(fd_);
        fd_ = platform::no_handle;
    }
    return why;
}

void output_file::fail() noexcept {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    broken_ = true;
}

bool output_file::write_now(const void* from, std::size_t n) noexcept {
    if (!flush()) return false;
    if (!platform::write_all(fd_, static_cast<const char*>(from), n)) {
        fail();
        return false;
    }
    bytes_in_file_ += n;
    return true;
}

bool output_file::flush() noexcept {
    if (!broken_ && used_ > 0) {
        if (platform::write_all(fd_, buffer_.get(), used_)) {
            bytes_in_file_ += used_;
            records_in_file_ += pending_;
        } else {
            fail();
        }
    }
    used_ = 0;
    pending_ = 0;
    return !broken_;
}

bool output_file::write_at(std::uint64_t offset, const void* from, std::size_t n) noexcept {
    if (platform::write_at(fd_, offset, static_cast<const char*>(from), n)) return true;
    fail();
    return false;
}

bool output_file::cut_back(std::uint64_t size) noexcept {
    QUORVEL_ASSERT(size <= bytes_in_file_);
    used_ = 0;
    pending_ = 0;
    if (!platform::seekable(fd_) || !platform::truncate_at(fd_, size)) return false;
    bytes_in_file_ = size;
    broken_ = false;
    return true;
}

bool output_file::close() noexcept {
    flush();
    if (fd_ != platform::no_handle && !platform::close(fd_)) fail();
    fd_ = platform::no_handle;
    return error_ == 0;
}

}  // namespace quorvel
