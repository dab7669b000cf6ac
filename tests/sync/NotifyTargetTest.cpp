// A worker's wait for the window: it ends once the user-interface thread has handled what the
// worker posted before it, and at once when the worker must give up.
#include "sync/NotifyTarget.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/sync/SyncTestSupport.h"

using namespace orvane::test;

namespace {

TEST(WaitForUserInterface, EndsOnceThePostsAreHandledAndAtOnceWhenTheWorkerGivesUp) {
    RecordingTarget window;
    std::atomic<bool> handledWhenDone{false};
    std::atomic<bool> reached{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        PostToTarget(window.Id(), platform::messages::WM_APP_SYNC_PROGRESS, 1, 0);
        // A limit no test machine reaches: the wait ends because the window handled the post.
        reached = WaitForUserInterface(std::chrono::minutes(5), {});
        handledWhenDone = window.Count(platform::messages::WM_APP_SYNC_PROGRESS) == 1;
        done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(reached);
    EXPECT_TRUE(handledWhenDone);

    // Nobody runs the event loop now: only giving up ends the wait.
    bool ended = false;
    std::thread stopped([&] { ended = !WaitForUserInterface(std::chrono::minutes(5), [] { return true; }); });
    stopped.join();
    EXPECT_TRUE(ended);
    platform::messages::UiThreadLoop::DrainQueued();
}

}  // namespace
