#pragma once

// What the audio benchmarks share: a main queue that never runs delayed work, and the bench thread's
// CPU clock.
#include "shared/audio/LakeAudioSynth.h"

#include <ctime>
#include <functional>

namespace audiobench {

// Takes every task and runs none: the bench never waits for a delayed one.
class InlineQueue final : public AudioMainQueue {
public:
    TaskId postAfter(double, std::function<void()>) override { return ++next_; }
    void cancel(TaskId) override {}
    bool isMainThread() const override { return true; }

private:
    TaskId next_ = 0;
};

// The CPU time the calling thread has used, in seconds.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace audiobench
