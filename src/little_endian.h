// Binary fields in little-endian byte order, as the binary mesh formats
// store them. Each store writes the value's bytes at p and returns the
// place after them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quorvel {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian machines are not supported");

namespace little_endian {

inline char* store_u32(char* p, std::uint32_t v) noexcept {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
    return p + 4;
}

inline char* store_u16(char* p, std::uint16_t v) noexcept {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
    return p + 2;
}

// The value's 32 bits as they are: -0, subnormals and NaN payloads kept.
inline char* store_f32(char* p, float v) noexcept {
    return store_u32(p, std::bit_cast<std::uint32_t>(v));
}

}  // namespace little_endian

}  // namespace quorvel
