/*
 * Forwards the account objects' posts, refresh timers and user-interface work to the platform
 * message layer, and drops any post or timer request aimed at kNoTarget. WaitForUserInterface
 * queues a function behind the earlier posts. It then blocks on a flag it shares with that
 * function until the function sets it, the deadline passes or giveUp holds.
 */
#include "sync/NotifyTarget.h"

#include <algorithm>
#include <memory>

#include "platform/messages/Timers.h"
#include "platform/threads/ConditionVariable.h"
#include "platform/threads/Mutex.h"

namespace {

// Set on the user-interface thread when it reaches the function queued behind the posts; shared
// with that function, which may run after the waiter gave up.
struct UserInterfaceReached {
    platform::Mutex mutex;
    platform::ConditionVariable changed;
    bool reached ORVANE_GUARDED_BY(mutex) = false;
};

constexpr std::chrono::milliseconds kGiveUpPoll{5};

}  // namespace

void PostToTarget(NotifyTarget target, platform::messages::AppMessage message, std::uint64_t wParam,
                  std::int64_t lParam) {
    if (target != platform::messages::kNoTarget) platform::messages::PostAppMessage(target, message, wParam, lParam);
}

void ArmRefreshTimer(NotifyTarget target, const CStringA& accountGuid, std::int64_t minutes, std::function<void()> fn) {
    if (target == platform::messages::kNoTarget) return;
    const std::int64_t period = platform::messages::RefreshPeriodMs(minutes);
    // The callback ignores the target and timer name the platform passes it and just runs fn.
    platform::messages::ArmTimer(target, accountGuid.Str(), period,
                                 [fn = std::move(fn)](platform::messages::TargetId, const std::string&) { fn(); });
}

void KillRefreshTimer(NotifyTarget target, const CStringA& accountGuid) {
    if (target != platform::messages::kNoTarget) platform::messages::KillTimer(target, accountGuid.Str());
}

void RunOnUserInterfaceThread(std::function<void()> fn) { platform::messages::RunOnUiThread(std::move(fn)); }

bool WaitForUserInterface(std::chrono::milliseconds most, const std::function<bool()>& giveUp) {
    // Because the flag is held by a shared pointer, the queued function still writes to live
    // memory after this call has returned false.
    auto signal = std::make_shared<UserInterfaceReached>();
    // Functions and messages run in the order they were queued: this one runs after the posts.
    RunOnUserInterfaceThread([signal] {
        {
            platform::MutexLock hold(signal->mutex);
            signal->reached = true;
        }
        signal->changed.NotifyAll();
    });
    // The deadline counts from after the function is queued. With most at zero or less, the call
    // returns true only if the flag was already set at the first check.
    const auto deadline = std::chrono::steady_clock::now() + most;
    platform::MutexLock hold(signal->mutex);
    while (!signal->reached) {
        // giveUp is checked before the deadline, so one that holds at once returns false even with
        // time left. An empty giveUp is never called.
        if (giveUp && giveUp()) return false;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        // Each wait lasts at most kGiveUpPoll, so giveUp is checked again. With most at 20 ms and
        // no signal, that is four waits of about 5 ms.
        signal->changed.WaitFor(signal->mutex, std::min<std::chrono::steady_clock::duration>(left, kGiveUpPoll));
    }
    return true;
}
