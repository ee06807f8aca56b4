#include "triangle_input.h"

#include "decimal_scan.h"
#include "decimal_scan_block.h"
#include "decimal_to_single.h"

// Each value is read from the block directly when it lies wholly inside it
// in its plain form, and character by character otherwise.
int read_record(input_stream& in, triangle_record& rec) {
    input_cursor at(in);
    decimal_number d;
    for (std::size_t i = 0; i < record_values; ++i) {
        const char* p = at.block();
        if (scan_decimal_in_block(p, at.block_end(), d)) {
            at.skip_to(p);
            rec.*record_fields[i] = decimal_to_single(d);
            continue;
        }
        switch (scan_decimal(at, d)) {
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
