// Checks the e-form field of every one of the 2^32 single-precision bit
// patterns against the C library's correctly rounded "%.6e" of the value
// widened to double. Two threads take blocks of 2^20 patterns in turn.
// Prints progress every 2^28 patterns, then the number of mismatches and the
// first few; exits with 1 on any mismatch.
#include "eform.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

// The count of patterns, 2^32, needs 33 bits, hence the 64-bit types. It makes 4096 blocks,
// numbered 0 to 4095.
constexpr std::uint64_t total = std::uint64_t{1} << 32;
constexpr std::uint64_t block = std::uint64_t{1} << 20;
// Must be a multiple of block: done grows by whole blocks, so it lands exactly on each multiple,
// every 256 blocks, 16 times in a run.
constexpr std::uint64_t report_every = std::uint64_t{1} << 28;
constexpr std::size_t keep = 10;

std::atomic<std::uint64_t> next_block{0};
std::atomic<std::uint64_t> done{0};
std::atomic<std::uint64_t> mismatches{0};
// Guards first_bad while the workers run, and keeps progress lines from overlapping.
std::mutex lock;
std::vector<std::uint32_t> first_bad;
const auto start = std::chrono::steady_clock::now();

double seconds() {
    const auto d = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double>(d).count();
}

// The expected field, written without the code under test.
std::size_t oracle(std::uint32_t bits, char* out) {
    const float v = std::bit_cast<float>(bits);
    // The sign comes from the bits, since comparing values cannot tell -0 from +0 nor show the
    // sign of a NaN.
    const bool neg = (bits >> 31) != 0;
    const char* word = nullptr;
    if (std::isnan(v))
        word = neg ? "-NAN" : "+NAN";
    else if (std::isinf(v))
        word = neg ? "-INF" : "+INF";
    else if (v == 0.0f)
        word = neg ? "-0.000000e+00" : "0.000000e+00";
    if (word != nullptr) {
        std::strcpy(out, word);
        return std::strlen(word);
    }
    const int n = std::snprintf(out, 64, "%.6e", static_cast<double>(v));
    return static_cast<std::size_t>(n);
}

bool matches(std::uint32_t bits) {
    char got[eform_max + 8];
    char want[64];
    const std::size_t n = format_eform(std::bit_cast<float>(bits), got);
    // Equal lengths are required first, so memcmp reads only characters that both sides have
    // written.
    return n == oracle(bits, want) && std::memcmp(got, want, n) == 0;
}

void record_bad(std::uint32_t bits) {
    mismatches.fetch_add(1);
    const std::lock_guard<std::mutex> g(lock);
    first_bad.push_back(bits);
    // Sorting and then dropping the largest keeps the lowest ten patterns, whichever order the two
    // threads find them in.
    std::sort(first_bad.begin(), first_bad.end());
    if (first_bad.size() > keep) first_bad.pop_back();
}

void report_progress(std::uint64_t now_done) {
    if (now_done % report_every != 0) return;
    const std::lock_guard<std::mutex> g(lock);
    const double share = static_cast<double>(now_done) / total;
    std::printf("%5.1f%%  %llu checked, %llu mismatches, %.0f s\n", 100.0 * share,
                static_cast<unsigned long long>(now_done),
                static_cast<unsigned long long>(mismatches.load()), seconds());
    std::fflush(stdout);
}

void worker() {
    for (;;) {
        const std::uint64_t b = next_block.fetch_add(1);
        // Block 4096 would start at 2^32, so both threads stop there.
        if (b * block >= total) return;
        // The index is 64 bits wide because the last block ends at 2^32, which a 32-bit index
        // would wrap to 0 before reaching.
        for (std::uint64_t i = b * block; i < (b + 1) * block; ++i)
            if (!matches(static_cast<std::uint32_t>(i))) record_bad(static_cast<std::uint32_t>(i));
        // fetch_add returns the count before this block; adding block gives each call its own
        // total, so just one thread reports each multiple.
        report_progress(done.fetch_add(block) + block);
    }
}

void print_bad() {
    for (const std::uint32_t bits : first_bad) {
        char got[eform_max + 1] = {};
        char want[64];
        format_eform(std::bit_cast<float>(bits), got);
        oracle(bits, want);
        std::printf("  %08x: got %s, want %s\n", static_cast<unsigned>(bits), got, want);
    }
}

}  // namespace

int main() {
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    const std::uint64_t bad = mismatches.load();
    std::printf("checked %llu patterns in %.0f s: %llu mismatches\n",
                static_cast<unsigned long long>(done.load()), seconds(),
                static_cast<unsigned long long>(bad));
    // Both threads have been joined, so first_bad is read without the lock.
    print_bad();
    return bad == 0 ? 0 : 1;
}
