// The progress-worker protocol without a window: ProgressDialog run by ProgressLoop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "progress_recorder.h"
#include "serial/progress_dialog.h"
#include "serial/progress_loop.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

using test::ProgressRecorder;

// A worker that works in short, stop-aware steps until told to stop.
std::uint8_t PatientWorker(ProgressShared* shared) {
    // The limit keeps a lost stop from hanging the test: 1000 steps of 5 ms end after 5 seconds or
    // a little more, and the return value is 1 either way.
    for (int i = 0; i < 1000 && !shared->StopRequested(); ++i) {
        shared->ReportStatus("step " + std::to_string(i));
        std::this_thread::sleep_for(5ms);
    }
    return 1;
}

TEST(ProgressDialog, TheWorkersReturnValueGivesTheResult) {
    // Only 1 counts as success; 7 shows that other nonzero values fail just as 0 does.
    const std::pair<std::uint8_t, ProgressResult> cases[] = {
        {1, ProgressResult::Done}, {0, ProgressResult::Failed}, {7, ProgressResult::Failed}};
    for (const auto& [returned, result] : cases) {
        ProgressLoop loop;
        ProgressDialog dialog(loop, "t", [r = returned](ProgressShared*) { return r; });
        EXPECT_EQ(dialog.RunModal(), result) << int(returned);
    }
}

TEST(ProgressDialog, ReportsReachTheWindowInOrderAfterItsInitialState) {
    ProgressRecorder recorder;
    ProgressLoop loop(&recorder);
    ProgressDialog dialog(loop, "Title", [&](ProgressShared* shared) {
        shared->ReportStatus("Connecting...");
        shared->ReportProgress(0);
        shared->ReportCaption("Sending File, Please wait....");
        shared->ReportProgress(50);
        shared->ReportStatus("Done !!");
        return std::uint8_t{1};
    });
    EXPECT_EQ(dialog.RunModal(), ProgressResult::Done);
    // The first three entries are the dialog's own initial state. The second "progress:0" is the
    // worker's, so equal values are passed on and not merged.
    const std::vector<std::string> expected = {"status:",       "progress:0",
                                               "caption:Title", "status:Connecting...",
                                               "progress:0",    "caption:Sending File, Please wait....",
                                               "progress:50",   "status:Done !!"};
    EXPECT_EQ(recorder.Shown(), expected);
}

TEST(ProgressDialog, ACaptionIsCutTo255Characters) {
    ProgressLoop loop;
    ProgressDialog dialog(loop, std::string(300, 'c'), [](ProgressShared*) { return std::uint8_t{1}; });
    EXPECT_EQ(dialog.Title(), std::string(255, 'c'));
    std::string twoByte;
    // Each é takes two bytes in UTF-8. The limit counts characters, so 255 of them keep 510 bytes;
    // a cut at 255 bytes would split one in half.
    for (int i = 0; i < 300; ++i) twoByte += "\xC3\xA9";  // é
    ProgressDialog accented(loop, twoByte, [](ProgressShared*) { return std::uint8_t{1}; });
    EXPECT_EQ(accented.Title().size(), 255u * 2);
}

TEST(ProgressDialog, CancelStopsTheWorkerWithinOneStopDelay) {
    ProgressRecorder recorder;
    ProgressLoop loop(&recorder);
    std::atomic<bool> workerSawStop{false};
    ProgressResult result = ProgressResult::Failed;
    {
        ProgressDialog dialog(
            loop, "t",
            [&](ProgressShared* shared) {
                const std::uint8_t r = PatientWorker(shared);
                // Read after the loop, this tells a worker that was stopped from one that merely
                // ran out of steps.
                workerSawStop = shared->StopRequested();
                return r;
            },
            500);
        // RunModal blocks the test's own thread, so the cancel has to come from another one. It is
        // joined before the objects it refers to go away.
        std::thread user([&] {
            std::this_thread::sleep_for(100ms);
            loop.RequestCancel();
        });
        result = dialog.RunModal();
        user.join();
        EXPECT_FALSE(dialog.Shared().running.load()) << "the worker ended before the dialog did";
    }
    // The worker returned 1, yet the cancel decides the result.
    EXPECT_EQ(result, ProgressResult::Cancelled);
    EXPECT_TRUE(workerSawStop);
    EXPECT_TRUE(recorder.Has("status:Termination Initiated.."));
    EXPECT_TRUE(recorder.Has("cancel:off"));
    // This text belongs to a worker that outlasts the stop delay. Here the steps take 5 ms against
    // a delay of 500 ms.
    EXPECT_FALSE(recorder.Has("status:Termination Complete ..Shutting Down !!"));
    // Nothing the worker reported after the stop reached the window.
    const auto shown = recorder.Shown();
    // If the text were missing, find would return the end and the loop would check nothing; the
    // Has check above covers that case.
    const auto initiated = std::find(shown.begin(), shown.end(), "status:Termination Initiated..");
    for (auto it = initiated; it != shown.end(); ++it) EXPECT_EQ(it->rfind("status:step", 0), std::string::npos) << *it;
}

TEST(ProgressDialog, AWorkerSlowerThanTheStopDelayGetsTheSecondTextAndIsWaitedFor) {
    ProgressRecorder recorder;
    ProgressLoop loop(&recorder);
    std::atomic<bool> finished{false}, started{false};
    ProgressResult result = ProgressResult::Failed;
    {
        ProgressDialog dialog(
            loop, "t",
            [&](ProgressShared* shared) {
                // Lets the cancel come only once the worker is running. A stop before that would
                // skip the procedure, and finished would stay false.
                started = true;
                while (!shared->StopRequested()) std::this_thread::sleep_for(5ms);
                std::this_thread::sleep_for(400ms);  // longer than both stop delays
                finished = true;
                return std::uint8_t{0};
            },
            100);
        std::thread user([&] {
            while (!started) std::this_thread::sleep_for(1ms);
            loop.RequestCancel();
        });
        result = dialog.RunModal();
        user.join();
    }  // the destructor waits for the worker: no thread is killed
    // The worker returns 0, which alone would mean Failed; the cancel takes precedence.
    EXPECT_EQ(result, ProgressResult::Cancelled);
    EXPECT_TRUE(recorder.Has("status:Termination Complete ..Shutting Down !!"));
    EXPECT_TRUE(finished);
}

TEST(ProgressDialog, WithoutCancelAllowedCancelIsOffAndIgnored) {
    ProgressRecorder recorder;
    ProgressLoop loop(&recorder);
    ProgressDialog dialog(
        loop, "t",
        [&](ProgressShared* shared) {
            // The worker plays the user itself, so the request is certain to come while it runs.
            loop.RequestCancel();
            // Gives the loop time to act on the request before the flag is read. A cancel that
            // took effect would turn the return value into 0.
            std::this_thread::sleep_for(100ms);
            return std::uint8_t{shared->StopRequested() ? std::uint8_t{0} : std::uint8_t{1}};
        },
        500, false);
    EXPECT_EQ(dialog.RunModal(), ProgressResult::Done);
    // Cancel is switched off before the window gets its initial status, progress and caption.
    EXPECT_EQ(recorder.Shown().front(), "cancel:off");
}

// A window that only counts what reaches it, for the thread start routine alone.
struct CountingWindow final : ProgressWindow {
    int posted = 0;
    // Starts as Failed, so a Done found here must have been posted.
    ProgressResult last = ProgressResult::Failed;
    // The window is present throughout, so the two runs in the test below differ only in the stop
    // flag.
    bool Exists() const override { return true; }
    void SetStatus(const std::string&) override {}
    void SetProgress(int) override {}
    void SetCaption(const std::string&) override {}
    void ShowTransfer(const TransferEvent&) override {}
    void EnableCancel(bool) override {}
    void PostDone(ProgressResult r) override {
        ++posted;
        last = r;
    }
};

TEST(ProgressDialog, WorkerStartSkipsTheProcedureWhenAStopCameFirstAndPostsOnlyWithoutStop) {
    CountingWindow window;
    ProgressShared shared;
    shared.window = &window;
    int calls = 0;
    // WorkerStart is called directly on the test's thread, so a plain int is enough for counting.
    shared.proc = [&](ProgressShared*) {
        ++calls;
        return std::uint8_t{1};
    };
    // With the stop set beforehand, the routine still has to clear running, or whoever waits for
    // the worker would take it for alive.
    shared.stopRequested = true;
    ProgressDialog::WorkerStart(&shared);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(window.posted, 0);
    EXPECT_FALSE(shared.running);
    // The same shared state serves again once the flag is cleared: one call, one post.
    shared.stopRequested = false;
    ProgressDialog::WorkerStart(&shared);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(window.posted, 1);
    EXPECT_EQ(window.last, ProgressResult::Done);
}

TEST(ProgressDialog, RunModalTwiceStartsAFreshWorker) {
    ProgressLoop loop;
    int runs = 0;
    // The first run succeeds and later ones fail, so the second result cannot be a leftover of the
    // first.
    ProgressDialog dialog(loop, "t", [&](ProgressShared*) { return std::uint8_t(++runs == 1 ? 1 : 0); });
    EXPECT_EQ(dialog.RunModal(), ProgressResult::Done);
    EXPECT_EQ(dialog.RunModal(), ProgressResult::Failed);
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace tarnwick
