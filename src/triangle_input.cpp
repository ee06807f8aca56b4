#include "triangle_input.h"

#include "decimal_scan.h"
#include "decimal_scan_block.h"
#include "decimal_to_single.h"

namespace quorvel {

namespace {

// What the character route read: a value, or why there is none.
struct slow_read {
    scan_status status;
    float value;
};

// The character route, for every text the block route refuses. Its own
// decimal_number stays here, so the block route's never leaves registers.
[[gnu::noinline, gnu::cold]] slow_read read_slowly(input_cursor& at) noexcept {
    decimal_number d;
    const scan_status status = scan_decimal(at, d);
    return {status, status == scan_status::value ? decimal_to_single(d) : 0.0F};
}

}  // namespace

// Each value is read from the block directly when it lies wholly inside it
// in its plain form, and character by character otherwise; both routes
// fill a decimal_number that the one conversion turns into the value.
int read_record(input_stream& in, triangle_record& rec) {
    input_cursor at(in);
    for (std::size_t i = 0; i < record_values; ++i) {
        const char* p = at.block();
        decimal_number n;
        if (scan_decimal_in_block(p, at.block_end(), n)) {
            at.skip_to(p);
            rec.*record_fields[i] = decimal_to_single(n);
            continue;
        }
        const slow_read r = read_slowly(at);
        switch (r.status) {
            case scan_status::end:
                return i == 0 ? -1 : static_cast<int>(i);
            case scan_status::no_value:
                return static_cast<int>(i);
            case scan_status::value:
                rec.*record_fields[i] = r.value;
                break;
        }
    }
    return static_cast<int>(record_values);
}

}  // namespace quorvel
