#include "progress_relay.h"

#include <algorithm>
#include <system_error>

#include "console.h"
#include "platform.h"

progress_relay::progress_relay() {
    if (platform::processors() < 2 || !progress_visible()) return;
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

void progress_relay::finish() noexcept {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        finished_.store(true);
    }
    display_wake_.notify_one();
    thread_.join();
}

// The display thread: every number the record loop has passed, in order.
void progress_relay::display() noexcept {
    std::int64_t shown = 0;
    while (wait_for_work(shown)) {
        const std::int64_t last = written_.load(std::memory_order_acquire);
        while (shown < last) {
            show_record(++shown);
            shown_.store(shown, std::memory_order_release);
            if (shown == resume_at_.load(std::memory_order_relaxed)) {
                const std::lock_guard<std::mutex> hold(lock_);
                loop_wake_.notify_one();
            }
        }
    }
}

// Waits until a number beyond `shown` has been written; false when none
// will come any more. finished_ is set under the lock, so it is never
// missed; a new number may be, for at most one nap.
bool progress_relay::wait_for_work(std::int64_t shown) noexcept {
    std::unique_lock<std::mutex> hold(lock_);
    for (auto nap = first_nap;; nap = std::min(2 * nap, longest_nap)) {
        if (written_.load(std::memory_order_acquire) != shown) return true;
        if (finished_.load()) return written_.load(std::memory_order_acquire) != shown;
        display_wake_.wait_for(hold, nap);
    }
}

// The record loop is max_lead records ahead: it sleeps until the display
// has come within half of that. The display wakes it when it shows that
// number; should the display have read resume_at_ too early for that, the
// loop looks again after a short nap.
void progress_relay::wait_for_display(std::int64_t number) noexcept {
    const std::int64_t resume = number - max_lead / 2;
    std::unique_lock<std::mutex> hold(lock_);
    resume_at_.store(resume, std::memory_order_relaxed);
    while (shown_.load(std::memory_order_acquire) < resume) loop_wake_.wait_for(hold, first_nap);
}
