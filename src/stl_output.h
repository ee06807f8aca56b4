// Binary STL. Every field little-endian:
//
//   offset 0    80 bytes   header text, padded with blanks; it must not
//                          begin with "solid", which marks the text form
//   offset 80   uint32     number of triangles, filled in when the run ends
//   offset 84   50 bytes per triangle:
//                 float32 x 3   unit normal
//                 float32 x 3   corner 1 (x1 x2 x3)
//                 float32 x 3   corner 2 (y1 y2 y3)
//                 float32 x 3   corner 3 (z1 z2 z3)
//                 uint16        attribute, 0
//
// The count field holds at most 4,294,967,295 triangles; the writer fails
// before it would wrap.
#pragma once

#include <cstdint>

#include "triangle_writer.h"

namespace quorvel {

class stl_output : public writer_base {
public:
    static constexpr std::uint64_t most_triangles = 0xffffffffU;

    // `limit` lowers the largest number of triangles, for tests.
    explicit stl_output(std::uint64_t limit = most_triangles) noexcept : limit_(limit) {}

    output_file::opened create(const char* path, platform::handle input);

    void write(const triangle_record& rec) noexcept {
        if (written_ == limit_) {
            refuse("binary STL holds at most 4294967295 triangles");
            return;
        }
        out_.end_record(put_triangle(out_.room(triangle_size), rec));
        ++written_;
    }

    bool finish() noexcept;

private:
    static constexpr std::uint64_t header_size = 84;
    static constexpr std::size_t triangle_size = 50;

    static char* put_triangle(char* p, const triangle_record& rec) noexcept;

    std::uint64_t limit_;
    std::uint64_t written_ = 0;
};

}  // namespace quorvel
