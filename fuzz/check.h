// The assertion of the fuzz targets: a failed property is a crash that
// libFuzzer records together with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}
