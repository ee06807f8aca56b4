#include "progress_relay.h"

#include <algorithm>
#include <system_error>

#include "platform.h"
#include "progress_display.h"
#include "standard_output.h"

namespace quorvel {

progress_relay::progress_relay() {
    if (platform::processors() < 2 || !progress_visible() || shown_as_job()) return;
    platform::hold_stop_signals(true);
    try {
        thread_ = std::thread(&progress_relay::display, this);
    } catch (const std::system_error&) {
        // no thread: the numbers are shown directly
    }
    platform::hold_stop_signals(false);
}

progress_relay::~progress_relay() { finish(); }

void progress_relay::show_now(std::int64_t number) noexcept { show_record(number); }

// The display thread may wait in a write for room that never comes (a
// reader who stopped reading): once a stop signal has come it is
// interrupted, again after each nap should that have come just before the
// write began, until it ends.
void progress_relay::finish() noexcept {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        finished_.store(true);
    }
    display_wake_.notify_one();
    {
        std::unique_lock<std::mutex> hold(lock_);
        while (!display_ended_) {
            if (platform::stop_signal() != 0) platform::interrupt_thread(thread_);
            loop_wake_.wait_for(hold, first_nap);
        }
    }
    thread_.join();
}

// The display thread: every number the record loop has passed, in order,
// until a stop signal comes.
void progress_relay::display() noexcept {
    std::int64_t shown = 0;
    while (wait_for_work(shown)) {
        const std::int64_t last = written_.load(std::memory_order_acquire);
        while (shown < last && platform::stop_signal() == 0) {
            show_record(++shown);
            shown_.store(shown, std::memory_order_release);
            if (shown == resume_at_.load(std::memory_order_relaxed)) {
                const std::lock_guard<std::mutex> hold(lock_);
                loop_wake_.notify_one();
            }
        }
    }
    {
        const std::lock_guard<std::mutex> hold(lock_);
        display_ended_ = true;
    }
    loop_wake_.notify_one();
}

// Waits until a number beyond `shown` has been written; false when none
// will come any more. finished_ is set under the lock, so it is never
// missed; a new number may be, for at most one nap.
bool progress_relay::wait_for_work(std::int64_t shown) noexcept {
    std::unique_lock<std::mutex> hold(lock_);
    for (auto nap = first_nap;; nap = std::min(2 * nap, longest_nap)) {
        if (platform::stop_signal() != 0) return false;
        if (written_.load(std::memory_order_acquire) != shown) return true;
        if (finished_.load()) return written_.load(std::memory_order_acquire) != shown;
        display_wake_.wait_for(hold, nap);
    }
}

// Number has passed lead_limit_: a look at how far the display has come
// sets it anew, after a wait when the loop is more than max_lead ahead.
void progress_relay::keep_lead(std::int64_t number) noexcept {
    if (number - shown_.load(std::memory_order_acquire) > max_lead) wait_for_display(number);
    lead_limit_ = shown_.load(std::memory_order_acquire) + max_lead;
}

// The record loop is more than max_lead records ahead: it sleeps until the
// display has come within half of that, or a stop signal has come. The
// display wakes it when it shows that number; should the display have read
// resume_at_ too early for that, the loop looks again after a short nap.
void progress_relay::wait_for_display(std::int64_t number) noexcept {
    const std::int64_t resume = number - max_lead / 2;
    std::unique_lock<std::mutex> hold(lock_);
    resume_at_.store(resume, std::memory_order_relaxed);
    while (shown_.load(std::memory_order_acquire) < resume && platform::stop_signal() == 0)
        loop_wake_.wait_for(hold, first_nap);
}

}  // namespace quorvel
