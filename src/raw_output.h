// The raw triangle file: one line per triangle, the nine corner values in
// e-form separated by single blanks, each line ended by CR LF:
//
//   x1 x2 x3 y1 y2 y3 z1 z2 z3 CR LF      each field "d.dddddde+XX" (eform.h)
//
// No header and no closing part: a run that writes no triangle leaves an
// empty file. Streams to any output, pipes included.
#pragma once

#include "eform.h"
#include "triangle_writer.h"

namespace quorvel {

class raw_output : public writer_base {
public:
    output_file::opened create(const char* path, platform::handle input) {
        return create_with(path, input, false, nullptr, 0);
    }

    void write(const triangle_record& rec) noexcept {
        const corner_values c(rec);
        char* p = format_eform_fields(c.v, corner_value_count, out_.room(line_max));
        p[-1] = '\r';  // the blank after the last field
        *p++ = '\n';
        out_.end_record(p);
    }

    bool finish() noexcept {
        keep_whole_records();
        return close_file();
    }

private:
    static constexpr std::size_t line_max =
        eform_fields_room(corner_value_count) + 1;  // the LF after the CR
};

}  // namespace quorvel
