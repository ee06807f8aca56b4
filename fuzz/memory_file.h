// The output file of a fuzz target, kept in memory: a memfd reached through
// its /proc path, so that the writers open it by name like any file and
// every run empties it again.
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "check.h"

class memory_file {
public:
    // Call once, from LLVMFuzzerInitialize.
    void open(const char* name) {
        fd_ = ::memfd_create(name, MFD_CLOEXEC);
        check(fd_ >= 0, "memfd_create");
        (void)std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
    }

    const char* path() const { return path_; }

    std::string contents() const {
        struct stat st {};
        check(::fstat(fd_, &st) == 0, "memory file readable");
        std::string s(static_cast<std::size_t>(st.st_size), '\0');
        check(::pread(fd_, s.data(), s.size(), 0) == st.st_size, "memory file read whole");
        return s;
    }

private:
    int fd_ = -1;
    char path_[64] = {};
};
