#include "progress_relay.h"

#include <algorithm>
#include <limits>

#include "platform.h"

namespace quorvel {

namespace {

// The relay whose numbers are shown, for the error messages: that of the
// run on this thread, if it shows any.
thread_local progress_relay* active = nullptr;

}  // namespace

// With nothing to show, the clock is never looked at.
progress_relay::progress_relay(input_stream& in) noexcept
    : countdown_(std::numeric_limits<std::int64_t>::max()),
      how_(record_numbers_shown()),
      looked_(clock::now()),
      shown_at_(looked_),
      in_(in) {
    if (how_ == record_numbers::none) return;
    countdown_ = stride_;
    active = this;
    in_.before_waiting({&progress_relay::before_waiting, this});
}

progress_relay::~progress_relay() {
    in_.before_waiting({});
    catch_up();
    if (active == this) active = nullptr;
}

void progress_relay::catch_up() noexcept {
    if (how_ != record_numbers::none && written_ != shown_) show(clock::now());
}

void progress_relay::catch_up_active() noexcept {
    if (active != nullptr) active->catch_up();
}

void progress_relay::before_waiting(void* relay) noexcept {
    static_cast<progress_relay*>(relay)->catch_up();
}

// Doubles the stride while the looks come less than half of look_every
// apart, and halves it while they come more than twice that apart.
void progress_relay::look_at_clock() noexcept {
    const clock::time_point now = clock::now();
    const auto since = now - looked_;
    looked_ = now;
    if (since < look_every / 2)
        stride_ = std::min(2 * stride_, stride_max);
    else if (since > 2 * look_every)
        stride_ = std::max(stride_ / 2, std::int64_t{1});
    countdown_ = stride_;
    if (now - shown_at_ >= pace && written_ != shown_) show(now);
}

void progress_relay::show(clock::time_point now) noexcept {
    shown_at_ = now;
    if (platform::stop_signal() != 0) return;
    if (how_ == record_numbers::latest)
        show_record(written_);
    else
        show_records(shown_ + 1, written_);
    shown_ = written_;
}

}  // namespace quorvel
