// The watch's debounce, on a clock of the test's own: which saves make a build, and when.
#include "console/save_watch.h"

#include <gtest/gtest.h>

#include <deque>

namespace tarnwick {
namespace {

class FakeClock final : public WatchClock {
public:
    std::uint64_t NowMs() override { return now; }
    std::uint64_t now = 1000;
};

// What happens to the file, step by step. Each wait of the loop takes the next step: the
// clock moves `afterMs` (a step that comes later than the wait's time-out makes the wait
// end Quiet at its time-out first), then the step's change is applied.
struct Step {
    std::uint64_t afterMs;
    std::function<void()> change;  // what the editor did; nothing: Ctrl-C
};

class ScriptedFile final : public ChangeWaiter {
public:
    ScriptedFile(FakeClock& clock, std::deque<Step> steps) : clock_(clock), steps_(std::move(steps)) {}

    Wait WaitForChange(int timeoutMs) override {
        if (steps_.empty()) return Wait::Stopped;
        Step& next = steps_.front();
        if (timeoutMs >= 0 && next.afterMs > static_cast<std::uint64_t>(timeoutMs)) {
            clock_.now += static_cast<std::uint64_t>(timeoutMs);
            next.afterMs -= static_cast<std::uint64_t>(timeoutMs);
            return Wait::Quiet;
        }
        clock_.now += next.afterMs;
        const auto change = next.change;
        steps_.pop_front();
        if (!change) return Wait::Stopped;
        change();
        return Wait::Changed;
    }

private:
    FakeClock& clock_;
    std::deque<Step> steps_;
};

struct Fixture {
    FakeClock clock;
    FileStamp file{true, 1, 100};
    std::vector<std::uint64_t> builds;  // the clock at each build
    std::vector<std::uint64_t> gone;    // the clock at each word that the file is gone
    // A save: a new time (and here a new size).
    std::function<void()> Save() {
        return [this] {
            file.exists = true;
            ++file.time;
            file.size += 3;
        };
    }
    std::function<void()> Remove() {
        return [this] { file.exists = false; };
    }
    std::function<void()> TouchNothing() {
        return [] {};
    }
    void Run(std::deque<Step> steps, int quietMs = 300) {
        ScriptedFile waiter(clock, std::move(steps));
        SaveWatch watch(
            waiter, clock, [this] { return file; }, [this] { builds.push_back(clock.now); }, quietMs,
            [this] { gone.push_back(clock.now); });
        watch.Run();
    }
};

TEST(SaveWatch, BuildsAtOnceThenOnceAfterEachSaveWhenTheFileIsQuiet) {
    Fixture f;
    f.Run({
        {5000, f.Save()},  // a save at 6000: built at 6300
        {5000, {}},        // Ctrl-C
    });
    EXPECT_EQ(f.builds, (std::vector<std::uint64_t>{1000, 6300}));
}

TEST(SaveWatch, AnEditorsSeveralWritesMakeOneBuild) {
    Fixture f;
    f.Run({
        {2000, f.Save()},  // write the new file...
        {50, f.Save()},    // ...more of it
        {100, f.Save()},   // ...and rename it over the old one: the last change at 3150
        {2000, {}},
    });
    EXPECT_EQ(f.builds, (std::vector<std::uint64_t>{1000, 3450}));
}

TEST(SaveWatch, ARenameSaveThatRemovesTheFileFirstIsWaitedFor) {
    Fixture f;
    f.Run({
        {2000, f.Remove()},  // the old file goes (saved as a backup) ...
        {1000, f.Save()},    // ... and the new one comes a second later
        {2000, {}},
    });
    // Nothing is built while the file is missing; the new one is built once.
    EXPECT_EQ(f.builds, (std::vector<std::uint64_t>{1000, 4300}));
    EXPECT_EQ(f.gone, (std::vector<std::uint64_t>{3300})) << "missing once the file was quiet";
}

TEST(SaveWatch, AFileThatStaysGoneIsSaidOnceEachTimeItGoes) {
    Fixture f;
    f.Run({
        {2000, f.Remove()},        // removed at 3000: said at 3300
        {1000, f.TouchNothing()},  // at 4000 the folder changes, the file still gone: nothing more said
        {5000, f.Save()},          // back at 9000: built at 9300
        {1000, f.Remove()},        // gone again at 10000: said at 10300
        {1000, {}},
    });
    EXPECT_EQ(f.builds, (std::vector<std::uint64_t>{1000, 9300}));
    EXPECT_EQ(f.gone, (std::vector<std::uint64_t>{3300, 10300}));
}

TEST(SaveWatch, AChangeThatLeavesTheStampAloneBuildsNothing) {
    Fixture f;
    f.Run({
        {2000, f.TouchNothing()},  // another file of the folder, or an editor's swap file
        {2000, f.Save()},
        {2000, {}},
    });
    EXPECT_EQ(f.builds, (std::vector<std::uint64_t>{1000, 5300}));
}

TEST(SaveWatch, ASaveWhileBuildingMakesAnotherBuild) {
    Fixture f;
    // The second build takes half a second, and the user saves meanwhile: the waiter then
    // reports that change (applied already) when the build is over.
    ScriptedFile waiter(f.clock, {{2000, f.Save()}, {400, f.TouchNothing()}, {2000, {}}});
    int builds = 0;
    SaveWatch watch(
        waiter, f.clock, [&] { return f.file; },
        [&] {
            ++builds;
            f.clock.now += 500;
            if (builds == 2) f.file.size += 1;
        });
    watch.Run();
    EXPECT_EQ(builds, 3) << "the stamp of a build is the one from before it";
}

}  // namespace
}  // namespace tarnwick
