// The triangles of a welded mesh, kept until every vertex has been written:
// three 4-byte vertex numbers a triangle, 12 bytes, in blocks of 16 Ki
// triangles, so nothing already kept ever moves.
#pragma once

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

}  // namespace quorvel
