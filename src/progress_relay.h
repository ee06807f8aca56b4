// The record numbers of the progress display, at the pace a screen can
// show them.
//
// Writing each number costs about as long as converting its record, and a
// screen shows perhaps 60 pictures a second. So the record loop only notes
// each number, and the display is brought up to date at most `pace` apart,
// right before the run waits for input (so that a slowly fed input shows
// each number as it comes), before an error message, and at the end. Where
// the numbers are written over each other on the console, only the latest
// is written then; elsewhere (a file, a pipe) every number not yet written
// goes out, one after another, in blocks.
//
// The clock is looked at only every `stride_` records, a stride that
// adapts so that the looks come about `look_every` apart however fast the
// records come. Once a stop signal has come nothing more is shown: the
// display streams are given up then.
#pragma once

#include <chrono>
#include <cstdint>

#include "input_stream.h"
#include "progress_display.h"

namespace quorvel {

class progress_relay {
public:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds pace{1'000'000 / 30};
    static constexpr std::chrono::microseconds look_every{1000};
    static constexpr std::int64_t stride_max = std::int64_t{1} << 16;

    // Shows the numbers of the records converted from `in`, which it tells
    // to bring the display up to date before it waits.
    explicit progress_relay(input_stream& in) noexcept;
    // Brings the display up to date.
    ~progress_relay();
    progress_relay(const progress_relay&) = delete;
    progress_relay& operator=(const progress_relay&) = delete;

    // Record `number` has been written; numbers come one by one from 1.
    void written(std::int64_t number) noexcept {
        written_ = number;
        if (--countdown_ == 0) look_at_clock();
    }
    // Shows what has not been shown yet.
    void catch_up() noexcept;
    // catch_up on the relay that shows numbers now, if any: before an error
    // message.
    static void catch_up_active() noexcept;

private:
    static void before_waiting(void* relay) noexcept;
    void look_at_clock() noexcept;
    void show(clock::time_point now) noexcept;

    std::int64_t written_ = 0;
    std::int64_t countdown_;  // records until the clock is looked at
    std::int64_t stride_ = 1;
    std::int64_t shown_ = 0;
    record_numbers how_;
    clock::time_point looked_;
    clock::time_point shown_at_;
    input_stream& in_;
};

}  // namespace quorvel
