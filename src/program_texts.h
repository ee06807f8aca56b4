// The program's own texts, and the helpers every message and summary goes
// through.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// A character for a message: itself when printable, else as \xNN.
const char* shown(int c, char (&buf)[8]);

// The summary of a completed run, over the progress line.
void show_summary_of(std::int64_t count);

// Refuses an output that cannot go back to fill in counts; returns the
// exit status.
int refuse_unseekable(const shown_name& out);

}  // namespace quorvel
