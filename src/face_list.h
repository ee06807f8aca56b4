// The triangles of a welded mesh, kept until every vertex has been written:
// three 4-byte vertex numbers a triangle, 12 bytes, in blocks of 16 Ki
// triangles, so nothing already kept ever moves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace quorvel {

class face_list {
public:
    // Keeps one more triangle; false when there is no memory for it.
    bool add(const std::uint32_t (&index)[3]) noexcept {
        const std::uint64_t slot = count_ % per_block;
        if (slot == 0) {
            std::uint32_t* block = new (std::nothrow) std::uint32_t[3 * per_block];
            if (block == nullptr) return false;
            try {
                blocks_.emplace_back(block);
            } catch (const std::bad_alloc&) {
                delete[] block;
                return false;
            }
        }
        std::memcpy(blocks_.back().get() + 3 * slot, index, sizeof index);
        ++count_;
        return true;
    }

    // Triangle n, from 0.
    void get(std::uint64_t n, std::uint32_t (&index)[3]) const noexcept {
        std::memcpy(index, blocks_[n / per_block].get() + 3 * (n % per_block), sizeof index);
    }

    std::uint64_t size() const noexcept { return count_; }

private:
    static constexpr std::size_t per_block = std::size_t{1} << 14;

    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    std::uint64_t count_ = 0;
};

// After a full disk or a size limit: the most of the first `triangles`
// triangles whose vertices (vertex_size bytes each) and then faces
// (face_size bytes each) fit in `room` bytes; `vertices` is set to the
// vertices they use. face_at(n, index) gives triangle n's vertex numbers.
// Vertices are numbered in the order first used, so the first triangles use
// the first vertices.
template <class FaceAt>
std::uint64_t triangles_that_fit(std::uint64_t room, std::uint64_t triangles,
                                 std::uint64_t vertex_size, std::uint64_t face_size,
                                 const FaceAt& face_at, std::uint64_t& vertices) noexcept {
    std::uint64_t used = 0;
    vertices = 0;
    for (std::uint64_t n = 0; n < triangles; ++n) {
        std::uint32_t index[3];
        face_at(n, index);
        for (std::uint32_t i : index) used = std::max(used, std::uint64_t{i} + 1);
        if (vertex_size * used + face_size * (n + 1) > room) return n;
        vertices = used;
    }
    return triangles;
}

}  // namespace quorvel
