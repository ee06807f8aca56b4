// The writer of a --stats run: the format's own writer, which does all the
// work, and the mesh figures fed with each triangle handed to it.
#pragma once

#include <cstdint>

#include "mesh_stats.h"
#include "triangle_writer.h"

namespace quorvel {

template <triangle_writer Writer>
class stats_writer {
public:
    stats_writer(Writer& out, mesh_stats& stats) noexcept : out_(out), stats_(stats) {}

    output_file::opened create(const char* path, platform::handle input) {
        return out_.create(path, input);
    }
    void write(const triangle_record& rec) noexcept {
        out_.write(rec);
        stats_.add(rec);
    }
    bool finish() noexcept { return out_.finish(); }
    bool failed() const noexcept { return out_.failed(); }
    int error() const noexcept { return out_.error(); }
    const char* error_text() const noexcept { return out_.error_text(); }
    std::uint64_t records_in_file() const noexcept { return out_.records_in_file(); }
    void run_failed() noexcept { out_.run_failed(); }

private:
    Writer& out_;
    mesh_stats& stats_;
};

}  // namespace quorvel
