// The program's own texts, and the helpers every message and summary goes
// through.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "output_file.h"

namespace quorvel {

enum exit_status : int {
    exit_done = 0,
    exit_usage = 1,
    exit_open = 2,      // input cannot be opened, output cannot be created or used
    exit_bad_text = 3,  // the input holds text that is not a number
    exit_io = 4,        // reading the input or writing the output failed
};

extern const std::string_view banner;
// The description and usage, shown when names are missing.
extern const std::string_view usage_texts[6];
extern const std::string_view help_text;
extern const std::string_view version_text;

// A name as it goes into a message: control bytes (a line feed, ESC) shown
// as \xNN, so that a message stays one line and sends nothing to the
// terminal.
class shown_name {
public:
    explicit shown_name(const char* name) noexcept {
        std::size_t n = 0;
        for (const char* p = name; *p != '\0' && n + 5 < sizeof text_; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == 0x7f)
                n += static_cast<std::size_t>(std::snprintf(text_ + n, 5, "\\x%02X", c));
            else
                text_[n++] = *p;
        }
        text_[n] = '\0';
    }
    const char* c_str() const noexcept { return text_; }

private:
    char text_[512];
};

// One line on standard error: "quorvel: " and the formatted message.
[[gnu::format(printf, 1, 2)]] void complain(const char* format, ...);

// While set for the calling thread (non-null), complain() adds each message
// to `lines`, without "quorvel: " and the line end, instead of writing it;
// null writes them again. For one job of many, whose messages are reported
// together at the end.
void capture_messages(std::vector<std::string>* lines) noexcept;
// The close of a run's ending message: how many records, and what became
// of the output out. `count` is the number as text. A written output gives
// "N records written", with " to NAME" when `name_it`; one not written
// "N records converted; NAME left as it was" (or "removed", or "partly
// overwritten" when copying over it in place failed).
std::string ending_text(std::string_view count, output_file::fate fate, const shown_name& out,
                        bool name_it = false);
std::string ending_text(std::int64_t count, output_file::fate fate, const shown_name& out,
                        bool name_it = false);

// Prepares what a second stop signal says while the output of a run is
// still being written (out names it, `existed` tells whether there was one
// to keep) and after it was settled (`after`, or else "written").
void prepare_stop_notes(const shown_name& out, bool existed,
                        output_file::fate after = output_file::fate::written,
                        std::int64_t count = -1);

// A character for a message: itself when printable, else as \xNN.
const char* shown(int c, char (&buf)[8]);

// The summary of a completed run, over the progress line.
void show_summary_of(std::int64_t count);

// Refuses an output that cannot go back to fill in counts; returns the
// exit status.
int refuse_unseekable(const shown_name& out);

}  // namespace quorvel
