#include "raw_output.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "eform.h"

output_file::output_file() : buffer_(new char[buffer_size]) {}

output_file::~output_file() {
    if (fd_ >= 0) ::close(fd_);
}

bool output_file::create(const char* path, const struct stat& input) {
    // Opened without O_TRUNC so that nothing is emptied before the check.
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) { error_ = errno; return false; }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) { error_ = errno; return false; }
    if (st.st_dev == input.st_dev && st.st_ino == input.st_ino) {
        same_file_ = true;
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) { error_ = errno; return false; }
    return true;
}

void output_file::append_line(const triangle_record& rec) noexcept {
    const float corners[9] = {rec.x1, rec.x2, rec.x3, rec.y1, rec.y2, rec.y3, rec.z1, rec.z2, rec.z3};
    char* p = buffer_.get() + used_;
    for (float v : corners) {
        p += format_eform(v, p);
        *p++ = ' ';
    }
    p[-1] = '\r';
    *p++ = '\n';
    used_ = static_cast<std::size_t>(p - buffer_.get());
}

bool output_file::flush() noexcept {
    const char* p = buffer_.get();
    std::size_t left = used_;
    used_ = 0;
    while (left > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) { error_ = n < 0 ? errno : EIO; break; }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return error_ == 0;
}

bool output_file::close() noexcept {
    flush();
    if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_ == 0;
}
