#include "triangle_input.h"

#include "decimal_scan.h"
#include "decimal_scan_block.h"
#include "decimal_to_single.h"

namespace {

// The character route, for every text the block route refuses.
[[gnu::noinline, gnu::cold]] scan_status scan_slowly(input_cursor& at, decimal_number& d) noexcept {
    return scan_decimal(at, d);
}

// decimal_to_single for a value of the block route: the common case with
// the value still in registers, a decimal_number made only for the rest.
float to_single(const plain_decimal& n) noexcept {
    float v = 0;
    if (narrow_fast(n.digits, n.exponent, n.negative, v)) return v;
    decimal_number d;
    d.digits = n.digits;
    d.exponent = n.exponent;
    d.negative = n.negative;
    return decimal_to_single_general(d);
}

}  // namespace

// Each value is read from the block directly when it lies wholly inside it
// in its plain form, and character by character otherwise.
int read_record(input_stream& in, triangle_record& rec) {
    input_cursor at(in);
    for (std::size_t i = 0; i < record_values; ++i) {
        const char* p = at.block();
        plain_decimal n;
        if (scan_decimal_in_block(p, at.block_end(), n)) {
            at.skip_to(p);
            rec.*record_fields[i] = to_single(n);
            continue;
        }
        decimal_number d;
        switch (scan_slowly(at, d)) {
        case scan_status::end:
            return i == 0 ? -1 : static_cast<int>(i);
        case scan_status::no_value:
            return static_cast<int>(i);
        case scan_status::value:
            rec.*record_fields[i] = decimal_to_single(d);
            break;
        }
    }
    return static_cast<int>(record_values);
}
