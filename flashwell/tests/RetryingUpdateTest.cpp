/*
 * Drives updateWithRetries against the simulated pedal with injected faults. When the faults pass,
 * the update must still finish the whole image, and its progress must drop at least once because
 * the write starts again from page 0. When the faults persist, the update must give up once the
 * retry window has passed, with nothing flashed.
 */
#include "flashwell/RetryingUpdate.h"

#include "base/MonotonicClock.h"
#include "flashwell/tests/PedalRig.h"
#include "flashwell/tests/TestFiles.h"

#include <gtest/gtest.h>

using namespace flashwell;
using namespace flashwell::testing;

namespace {

constexpr int kTimeoutMs = 200;

struct RetryCase {
    ScratchFolder dir;
    PedalRig rig;
    // Each transfer times out after kTimeoutMs, which also sets how far past the window the
    // give-up time may run.
    UpdaterDevice device{rig.bus, kTimeoutMs};
    std::vector<std::uint8_t> image = patternImage(8 * 1024, 5);

    // Opens the device by its update-mode identity and loads an 8 KiB packed image. Both steps
    // must succeed before updateWithRetries is called.
    void prepare()
    {
        ASSERT_TRUE(device.openByIdentity("vid_2368&pid_8002"));
        ASSERT_TRUE(device.load(dir.write("fw.sfu", packSfu({0x2368, 0x8002, "Tuner Pedal", {1, 0, 0}}, image))));
    }
};

} // namespace

TEST(RetryingUpdate, FinishesAfterFaultsMidImage)
{
    struct Case {
        std::vector<const char*> faults;
    } cases[] = {
        {{"no-page-ack=3"}},
        {{"vanish-after-page=2", "return-after=300"}},
        {{"drop-reply=1"}},
    };
    for (const auto& c : cases) {
        RetryCase r;
        for (auto f : c.faults)
            r.rig.fault(f);
        r.prepare();
        int last = -1;
        bool restarted = false;
        auto progress = [&](int p) {
            // A value lower than the previous one marks a restart.
            restarted |= p < last;
            last = p;
        };
        EXPECT_TRUE(updateWithRetries(r.device, progress, {4000, 50})) << c.faults[0];
        EXPECT_TRUE(restarted) << "the write started again from page 0: " << c.faults[0];
        EXPECT_EQ(last, 100);
        // The flash is compared only after switchMode.
        ASSERT_TRUE(r.device.switchMode());
        EXPECT_EQ(r.rig.flash(), r.image) << c.faults[0];
    }
}

TEST(RetryingUpdate, GivesUpWhenTheWindowHasPassed)
{
    struct Case {
        std::vector<const char*> faults;
    } cases[] = {
        {{"never-ack"}}, {{"vanish-after-page=0"}}, // gone for good
    };
    for (const auto& c : cases) {
        RetryCase r;
        for (auto f : c.faults)
            r.rig.fault(f);
        r.prepare();
        // The time is measured with the monotonic clock to check that the 1000 ms window is used
        // up before the update gives up.
        std::uint32_t start = base::monotonicMs();
        EXPECT_FALSE(updateWithRetries(r.device, {}, {1000, 50})) << c.faults[0];
        std::uint32_t took = base::elapsedMs(start, base::monotonicMs());
        EXPECT_GE(took, 1000u) << c.faults[0];
        // At most one more attempt starts just inside the window.
        EXPECT_LT(took, 1000u + 2 * kTimeoutMs + 500) << c.faults[0];
        // Neither fault ever leaves an image in flash.
        EXPECT_TRUE(r.rig.flash().empty());
    }
}
