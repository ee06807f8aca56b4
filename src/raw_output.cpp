/*
 * Gathers triangle lines in one buffer and writes them out in blocks; the first failure's errno
 * stays in error_, and after it flush() writes nothing more.
 */
#include "raw_output.h"

#include <cerrno>

#include "eform.h"
#include "platform.h"

output_file::output_file() : buffer_(new char[buffer_size]) {}

output_file::~output_file() {
    if (fd_ >= 0) platform::close(fd_);
}

bool output_file::create(const char* path, int input) {
    // Opened without emptying it, so that nothing is lost before the check.
    fd_ = platform::open_output(path);
    if (fd_ < 0) { error_ = errno; return false; }
    if (platform::same_file(fd_, input)) {
        // error_ is left alone here, so this flag tells the refusal from a system error.
        same_file_ = true;
        platform::close(fd_);
        fd_ = -1;
        return false;
    }
    if (!platform::empty_file(fd_)) { error_ = errno; return false; }
    return true;
}

void output_file::append_line(const triangle_record& rec) noexcept {
    const float corners[9] = {rec.x1, rec.x2, rec.x3, rec.y1, rec.y2, rec.y3, rec.z1, rec.z2, rec.z3};
    char* p = format_eform_fields(corners, 9, buffer_.get() + used_);
    // The CR overwrites the blank that follows the ninth field.
    p[-1] = '\r';
    *p++ = '\n';
    used_ = static_cast<std::size_t>(p - buffer_.get());
}

bool output_file::flush() noexcept {
    if (error_ == 0 && used_ > 0 && !platform::write_all(fd_, buffer_.get(), used_)) error_ = errno;
    // Reset even after a failure: the unwritten lines are dropped, not retried.
    used_ = 0;
    return error_ == 0;
}

bool output_file::close() noexcept {
    flush();
    // An earlier write error is kept over one from closing.
    if (fd_ >= 0 && !platform::close(fd_) && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_ == 0;
}
