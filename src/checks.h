// QUORVEL_ASSERT(condition): a check of a precondition or invariant that the
// code relies on. It is active in builds without NDEBUG, and in any build
// that defines QUORVEL_CHECKS (the sanitize preset does, although its build
// type defines NDEBUG). Elsewhere it compiles to nothing and the condition
// is not evaluated. A failed check names the condition and its place on
// standard error and aborts.
#pragma once

#if !defined(NDEBUG) || defined(QUORVEL_CHECKS)

#include <cstdio>
#include <cstdlib>

namespace quorvel::check_detail {
[[noreturn, gnu::cold]] inline void fail(const char* condition, const char* file,
                                         int line) noexcept {
    // Nothing is left to do when this write fails: the abort follows anyway.
    static_cast<void>(std::fprintf(stderr, "quorvel: internal check failed at %s:%d: %s\n", file,
                                   line, condition));
    std::abort();
}
}  // namespace quorvel::check_detail

#define QUORVEL_ASSERT(condition)       \
    ((condition) ? static_cast<void>(0) \
                 : ::quorvel::check_detail::fail(#condition, __FILE__, __LINE__))

#else

// sizeof keeps the names in the condition used without evaluating it.
#define QUORVEL_ASSERT(condition) static_cast<void>(sizeof(condition))

#endif
