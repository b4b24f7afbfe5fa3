// Fades driven by a test clock: the window's fade timer is fired by hand at
// the time the animator asked for.
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace toolkit {
namespace {

using testing::SolidImage;
using testing::ToolkitFixture;

// Counts fade-done messages and answers false for every message it sees.
struct Counting : CCPageObject {
    explicit Counting(CCRect r) : CCPageObject(r) {}
    int doneMessages = 0;
    bool HandleMessage(CCMsg& m) override
    {
        // The comparison adds 1 for a done message and 0 for any other.
        doneMessages += m.type == kMsgFadeDone;
        return false;
    }
};

struct FadeFixture : ::testing::Test {
    ToolkitFixture f{64, 48};
    // The animator's clock reads this field, so time moves only when Tick advances it; tests
    // measure elapsed time from this start of 1000.
    uint32_t now = 1000;
    Counting* button = nullptr;

    void SetUp() override
    {
        // Image 200 is the page's background, sized to match the 64 x 48 window.
        f.loader.Put(200, 1, SolidImage(64, 48, 0xFF808080));
        auto* page = new CCPage(101, {0, 0, 64, 48}, 200);
        f.manager->AddChild(page);
        button = new Counting({10, 10, 40, 40});
        page->AddChild(button);
        f.manager->Animator().SetClock([this] { return now; });
    }
    // Fires the fade timer when it is due; answers false when none is pending.
    bool Tick()
    {
        if (!f.window.FadeScheduled())
            return false;
        // Jumps the clock by the delay of the latest fade request, so the timer fires exactly when
        // it is due.
        now += static_cast<uint32_t>(f.window.fadeRequests.back());
        return f.RunFade();
    }
};

TEST_F(FadeFixture, EnablingFadesFrom48To255In414msAs207StepsOf2ms)
{
    // The second argument makes 48 the disabled alpha, set at once.
    button->SetEnabled(false, 48);
    ASSERT_EQ(button->alpha, 48);
    const uint32_t start = now;
    button->SetEnabled(true);
    EXPECT_TRUE(button->animating);
    std::vector<uint32_t> changes; // time of each alpha change
    uint8_t last = button->alpha;
    int ticks = 0;
    // Tick runs first, so ticks counts only timers that actually fired; the 1000 cap stops a fade
    // that never ends.
    while (Tick() && ticks++ < 1000) {
        if (button->alpha != last) {
            EXPECT_EQ(button->alpha, last + 1);
            changes.push_back(now - start);
            last = button->alpha;
        }
    }
    ASSERT_EQ(changes.size(), 207u);
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_EQ(changes[i], 2 * (i + 1)) << i;
    EXPECT_EQ(changes.back(), 414u);
    EXPECT_EQ(button->alpha, 255);
    EXPECT_EQ(ticks, 1 + 207) << "one wake-up at the start, then one when each step is due";
    EXPECT_EQ(button->doneMessages, 1);
    EXPECT_FALSE(button->animating);
    EXPECT_TRUE(f.manager->Animator().IsIdle());
    EXPECT_EQ(f.window.fadeRequests.back(), -1) << "no timer left running";
}

TEST_F(FadeFixture, DisablingFallsTo48)
{
    button->SetEnabled(false);
    while (Tick()) {
    }
    EXPECT_EQ(button->alpha, 48);
    // The fall from 255 to 48 is the same 207 steps of 2 ms.
    EXPECT_EQ(now - 1000, 414u);
    EXPECT_EQ(button->doneMessages, 0) << "a disabled object takes no messages";
}

TEST_F(FadeFixture, SecondCallRestartsFromTheCurrentAlpha)
{
    button->SetEnabled(false, 48);
    button->SetEnabled(true);
    // Reaching 1100 takes 100 ms, so 50 steps of 2 ms, leaving alpha at 48 + 50 = 98.
    while (now < 1100)
        ASSERT_TRUE(Tick());
    const uint8_t reached = button->alpha;
    EXPECT_EQ(reached, 48 + 50);
    // Disable mid-fade: back down from where it is, not from 255.
    button->SetEnabled(false);
    ASSERT_EQ(f.manager->Animator().Fades().size(), 1u);
    const CCFade& fade = f.manager->Animator().Fades()[0];
    EXPECT_EQ(fade.from, reached);
    EXPECT_EQ(fade.to, 48);
    // The restart keeps 2 ms per unit of alpha: (98 - 48) * 2 = 100 ms.
    EXPECT_EQ(fade.duration, (reached - 48u) * 2);
    const uint32_t restart = now;
    while (Tick()) {
    }
    EXPECT_EQ(button->alpha, 48);
    EXPECT_EQ(now - restart, (reached - 48u) * 2);
}

TEST_F(FadeFixture, FadeToTheCurrentAlphaStillDeliversItsDoneMessage)
{
    // The target equals the current alpha, but a step is still scheduled, and the done message
    // waits for it.
    f.manager->FadeTo(button, button->alpha, 20, kMsgFadeDone);
    EXPECT_EQ(button->doneMessages, 0) << "not before the next step";
    f.window.presents.clear();
    ASSERT_TRUE(Tick());
    EXPECT_EQ(button->doneMessages, 1);
    EXPECT_EQ(f.window.presents.size(), 1u) << "the object is redrawn";
    EXPECT_FALSE(Tick());
}

TEST_F(FadeFixture, WhileNotLiveTheTargetIsSetAtOnce)
{
    // With the manager not live, FadeTo sets the alpha, sends the done message at once and
    // schedules nothing.
    f.manager->SetLive(false);
    f.manager->FadeTo(button, 100, 20, kMsgFadeDone);
    EXPECT_EQ(button->alpha, 100);
    EXPECT_EQ(button->doneMessages, 1);
    EXPECT_FALSE(f.window.FadeScheduled());
}

TEST_F(FadeFixture, EachStepRedrawsTheObjectOverItsBackground)
{
    button->SetEnabled(false, 48);
    button->SetEnabled(true);
    ASSERT_TRUE(Tick()); // the start: nothing changed yet
    f.window.presents.clear();
    ASSERT_TRUE(Tick());
    EXPECT_EQ(button->alpha, 49);
    ASSERT_EQ(f.window.presents.size(), 1u);
    EXPECT_EQ(f.window.presents[0], button->rect);
}

TEST_F(FadeFixture, RemovingAnObjectStopsItsFade)
{
    button->SetEnabled(false);
    ASSERT_TRUE(Tick());
    // The button is deleted while its fade is under way; the remaining ticks must finish with
    // nothing left to animate.
    delete button;
    button = nullptr;
    while (Tick()) {
    }
    EXPECT_TRUE(f.manager->Animator().IsIdle());
}

TEST_F(FadeFixture, DoneHandlerMayStartTheNextFade)
{
    // A pulsing object: each fade's end starts the fade back.
    struct Pulse : CCPageObject {
        explicit Pulse(CCRect r) : CCPageObject(r) {}
        int turns = 0;
        bool HandleMessage(CCMsg& m) override
        {
            // The first fade goes down to 100; turns 1 to 3 start fades up, down and up, and the
            // fourth done message starts nothing, leaving alpha at 255.
            if (m.type != kMsgFadeDone || ++turns > 3)
                return false;
            GetManager()->FadeTo(this, alpha == 255 ? 100 : 255, 2, kMsgFadeDone);
            return true;
        }
    };
    auto* pulse = new Pulse({0, 0, 5, 5});
    f.manager->firstChild->AddChild(pulse);
    f.manager->FadeTo(pulse, 100, 2, kMsgFadeDone);
    int ticks = 0;
    // The cap ends the loop if the handler kept starting fades.
    while (Tick() && ++ticks < 10000) {
    }
    EXPECT_EQ(pulse->turns, 4);
    EXPECT_EQ(pulse->alpha, 255) << "down, up, down, up, then it stops";
    EXPECT_FALSE(pulse->animating);
}

TEST_F(FadeFixture, HoverFadesTheFirstObjectWhoseHoverAlphaDiffers)
{
    // Alpha jumps to 160 at once; the hover fade then covers 255 - 160 = 95 units.
    button->SetAlphas(160, 255, 10, 30);
    EXPECT_EQ(button->alpha, 160);
    button->SetHover(true);
    while (Tick()) {
    }
    EXPECT_EQ(button->alpha, 255);
    EXPECT_EQ(now - 1000, 95u * 10 / 10);
    button->SetHover(false);
    const uint32_t out = now;
    while (Tick()) {
    }
    EXPECT_EQ(button->alpha, 160);
    EXPECT_EQ(now - out, 95u * 30 / 10);
}

} // namespace
} // namespace toolkit
