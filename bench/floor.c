/* The floor of the benchmarks: reads the input in 64 KiB blocks, counts the
 * white-space separated tokens, and makes one 16-byte write to standard
 * output for every 24 of them. It converts nothing and writes nothing else,
 * so no converter that shows each record on standard output can beat it.
 * A token starts wherever a non-space byte follows a space; the count takes
 * sixteen bytes at a time where SSE2 is there. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { block = 1 << 16, per_record = 24, note_size = 16 };

static unsigned is_space(unsigned char c) {
    return (unsigned)(c == ' ') | (unsigned)((unsigned char)(c - '\t') < 5);
}

#ifdef __SSE2__
#include <emmintrin.h>

/* One bit per byte of p[0..16), set for white space. */
static unsigned space_bits(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128((const __m128i*)p);
    const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    /* tab to carriage return: v - 9 below 5, as signed bytes after a bias */
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8((char)('\t' + 128)));
    const __m128i control = _mm_cmplt_epi8(shifted, _mm_set1_epi8((char)(5 - 128)));
    return (unsigned)_mm_movemask_epi8(_mm_or_si128(blank, control));
}
#endif

/* Tokens starting in p[0..n), given whether the byte before p[0] was space. */
static size_t count_starts(const unsigned char* p, size_t n, unsigned space_before) {
    size_t starts = 0, i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        const unsigned space = space_bits(p + i);
        const unsigned before = (space << 1 | space_before) & 0xffffu;
        for (unsigned first = before & ~space & 0xffffu; first != 0; first &= first - 1) ++starts;
        space_before = space >> 15;
    }
#endif
    for (; i < n; ++i) {
        const unsigned space = is_space(p[i]);
        starts += space_before & !space;
        space_before = space;
    }
    return starts;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: floor <input>\n");
        return 1;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        perror("floor");
        return 2;
    }
    static unsigned char buf[block];
    char note[note_size];
    memset(note, ' ', sizeof note);
    note[note_size - 1] = '\r';

    unsigned space_before = 1;
    size_t tokens = 0;
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) {
        tokens += count_starts(buf, (size_t)got, space_before);
        space_before = is_space(buf[got - 1]);
        for (; tokens >= per_record; tokens -= per_record)
            if (write(1, note, sizeof note) < 0) return 3;
    }
    close(fd);
    return 0;
}
