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

// One value for the strict read, by the same two routes as read_record.
scan_status read_value(input_cursor& at, float& value) {
    const char* p = at.block();
    decimal_number n;
    if (scan_decimal_in_block(p, at.block_end(), n)) {
        at.skip_to(p);
        value = decimal_to_single(n);
        return scan_status::value;
    }
    const slow_read r = read_slowly(at);
    value = r.value;
    return r.status;
}

// Where a value starts: after the white space, which is skipped.
void skip_space(input_stream& in) {
    int c = in.get();
    while (scan_detail::is_space(c)) c = in.get();
    if (c != input_stream::end) in.unget();
}

bool starts_number(int c) { return scan_detail::is_digit(c) || c == '.' || c == '+' || c == '-'; }

// The values of a strict read, up to a number that runs into the next.
int strict_values(input_cursor& at, triangle_record& rec, strict_read& found) {
    for (std::size_t i = 0; i < record_values; ++i) {
        int c = at.get();
        while (scan_detail::is_space(c)) c = at.get();
        if (c == input_stream::end) return i == 0 ? -1 : static_cast<int>(i);
        at.unget();
        at.keep_text();
        if (read_value(at, rec.*record_fields[i]) != scan_status::value) return static_cast<int>(i);
        c = at.get();
        if (c == input_stream::end) continue;
        at.unget();
        if (!starts_number(c)) continue;  // white space, or text that is no number
        found.text_size = at.take_kept(found.text);
        found.glued = true;
        return static_cast<int>(i + 1);
    }
    return static_cast<int>(record_values);
}

// The rest of the glued text, to the next white space.
void read_rest_of_text(input_stream& in, strict_read& found) {
    for (int c = in.get(); c != input_stream::end && !scan_detail::is_space(c) && c != '\0' &&
                           found.text_size < strict_read::text_max;
         c = in.get())
        found.text[found.text_size++] = static_cast<char>(c);
}

}  // namespace

// Stops at a line feed, which the next read passes over like any white
// space.
bool next_record_inside_line_slowly(input_stream& in) {
    int c = in.get();
    for (; scan_detail::is_space(c); c = in.get())
        if (c == '\n') {
            in.unget();
            return false;
        }
    if (c == input_stream::end) return false;
    in.unget();
    return starts_number(c);
}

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

// The text of each number is kept from its start while it is read, so
// that a number that runs into the next can be shown whole.
int read_record_strict(input_stream& in, triangle_record& rec, strict_read& found) {
    skip_space(in);
    found.first_at = in.where();
    int n = 0;
    {
        input_cursor at(in);
        n = strict_values(at, rec, found);
    }
    in.keep_from(nullptr);
    if (found.glued) {
        found.glued_at = in.where();
        read_rest_of_text(in, found);
    }
    return n;
}

}  // namespace quorvel
