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
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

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
    void written(std::int64_t number) noexcept {
        if (!thread_.joinable()) { show_now(number); return; }
        written_.store(number, std::memory_order_release);
        if (number % lead_check == 0 && number - shown_.load(std::memory_order_acquire) > max_lead)
            wait_for_display(number);
    }
    // Returns once every number passed to written() has been shown.
    void finish() noexcept;

private:
    static constexpr std::int64_t lead_check = 64;  // records between looks at the lead

    static void show_now(std::int64_t number) noexcept;
    void display() noexcept;
    bool wait_for_work(std::int64_t shown) noexcept;
    void wait_for_display(std::int64_t number) noexcept;

    // Each counter on a cache line of its own: one thread writes it, the
    // other only reads it now and then.
    alignas(64) std::atomic<std::int64_t> written_{0};  // by the record loop
    alignas(64) std::atomic<std::int64_t> shown_{0};    // by the display thread
    alignas(64) std::atomic<std::int64_t> resume_at_{0};  // the record loop waits for this
    std::atomic<bool> finished_{false};
    std::mutex lock_;
    std::condition_variable display_wake_;
    std::condition_variable loop_wake_;
    std::thread thread_;
};
