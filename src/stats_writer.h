// The writer of a --stats run: the format's own writer, which does all the
// work, and the mesh figures fed with each triangle handed to it.
#pragma once

#include <cstdint>

#include "mesh_stats.h"
#include "triangle_writer.h"

namespace quorvel {

template <triangle_writer Writer>
class stats_writer : public writer_stage<Writer> {
public:
    stats_writer(Writer& out, mesh_stats& stats) noexcept
        : writer_stage<Writer>(out), stats_(stats) {}

    void write(const triangle_record& rec) noexcept {
        this->out_->write(rec);
        stats_.add(rec);
    }

private:
    mesh_stats& stats_;
};

}  // namespace quorvel
