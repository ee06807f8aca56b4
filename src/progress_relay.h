// The record numbers of the progress display, shown from a second thread.
//
// Each number costs a write to standard output, about as long as converting
// a record. With a second processor the numbers are handed to a thread of
// their own, so that the conversion goes on while they are written. That
// thread shows every number, in order, each only after its record has been
// written, as the display does without it. It looks for new numbers after
// each batch it has shown, and when there are none it naps, so the record
// loop never has to wake it: first for `first_nap`, then for twice as long
// each time it finds nothing, up to `longest_nap`, so that it stays idle
// while the input is slow to come. The loop runs at most `max_lead`
// records ahead, so the display never lags far behind and is quickly done
// at the end. With one processor, or when nothing printed can be seen, the
// numbers are shown directly instead.
//
// A stop signal ends the display at once: the loop no longer waits for it,
// and the thread is interrupted in a write that waits for room.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quorvel {

class progress_relay {
public:
    static constexpr std::int64_t max_lead = 4096;
    static constexpr std::chrono::microseconds first_nap{500};
    static constexpr std::chrono::microseconds longest_nap{32000};

    progress_relay();
    ~progress_relay();
    progress_relay(const progress_relay&) = delete;
    progress_relay& operator=(const progress_relay&) = delete;

    // Record `number` has been written; numbers come one by one from 1.
    // Returns with number at most max_lead ahead of the last one shown.
    void written(std::int64_t number) noexcept {
        if (!thread_.joinable()) {
            show_now(number);
            return;
        }
        written_.store(number, std::memory_order_release);
        if (number > lead_limit_) keep_lead(number);
    }
    // Returns once every number passed to written() has been shown, or at
    // once after a stop signal.
    void finish() noexcept;

private:
    static void show_now(std::int64_t number) noexcept;
    void display() noexcept;
    bool wait_for_work(std::int64_t shown) noexcept;
    void keep_lead(std::int64_t number) noexcept;
    void wait_for_display(std::int64_t number) noexcept;

    // Each counter on a cache line of its own, shared only with what the
    // same thread uses: one thread writes the counter, the other only reads
    // it now and then.
    alignas(64) std::atomic<std::int64_t> written_{0};  // by the record loop
    // The record loop's own: the last shown number it has seen, plus
    // max_lead. Below it the loop need not look at shown_.
    std::int64_t lead_limit_ = max_lead;
    std::thread thread_;
    alignas(64) std::atomic<std::int64_t> shown_{0};  // by the display thread
    std::condition_variable display_wake_;
    alignas(64) std::atomic<std::int64_t> resume_at_{0};  // the record loop waits for this
    std::atomic<bool> finished_{false};
    bool display_ended_ = false;  // under lock_
    std::mutex lock_;
    std::condition_variable loop_wake_;
};

}  // namespace quorvel
