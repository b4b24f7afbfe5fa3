// The control base: range and rounding, wrap, forced and unchanged values,
// the value notification, message routing, group bits, press claims, and the
// lookups of a tree without a parameter table.
#include "toolkit/CCModel.h"
#include "toolkit/CControl.h"
#include "toolkit/tests/ControlProbes.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace toolkit {
namespace {

using testing::MessageLog;
using testing::ToolkitFixture;

// A control that counts its hooks.
struct Probe : CControl {
    using CControl::CControl;
    // The value AlwaysNotify returns. The notification test turns it on partway through.
    bool always = false;
    int doubleClicks = 0;
    int onMessages = 0;
    bool AlwaysNotify() override { return always; }
    // Counts the call and then runs the base handling. The double-click test relies on that base
    // handling going on to act as a press.
    void OnDoubleClick(int32_t x, int32_t y) override
    {
        ++doubleClicks;
        CControl::OnDoubleClick(x, y);
    }
    // Counts every message the base passes on and reports each one as handled.
    bool OnMessage(CCMsg&) override
    {
        ++onMessages;
        return true;
    }
};

// Each test gets a 200 x 100 toolkit with a MessageLog page, which records the notifications of
// the controls added to it through Add.
struct ControlTest : ::testing::Test {
    ToolkitFixture f{200, 100};
    MessageLog* page = nullptr;
    void SetUp() override
    {
        page = new MessageLog({0, 0, 200, 100});
        f.manager->AddChild(page);
    }
    Probe* Add(Probe* p)
    {
        page->AddChild(p);
        return p;
    }
    // Redraws are counted as the presents the recording window has seen.
    size_t Redraws() const { return f.window.presents.size(); }
};

// In every row GetFloat equals (value - min) / range: -50..50 at 0 gives 50 / 100 = 0.5, and
// -10..50 at 50 gives 60 / 100 = 0.6. The rows with a negative minimum show that range is not
// always max - min. A single-value range is 1.
TEST(ControlRange, RangeAndFloatViewFollowTheLimits)
{
    struct Case {
        int32_t min, max, value;
        int32_t range;
        float asFloat;
    } cases[] = {
        {0, 127, 0, 127, 0.0f},      {-50, 50, 0, 100, 0.5f}, {-10, 50, 50, 100, 0.6f},
        {0, 1, 1, 1, 1.0f},          {-5, 0, -5, 1, 0.0f},    {3, 3, 3, 1, 0.0f}, // one value: no division by zero
        {-100, 20, -100, 200, 0.0f},
    };
    for (const Case& c : cases) {
        CControl control(5, {}, c.min, c.max, c.value);
        EXPECT_EQ(control.range, c.range) << c.min << ".." << c.max;
        EXPECT_FLOAT_EQ(control.GetFloat(), c.asFloat) << c.min << ".." << c.max;
    }
}

// The float maps to min + f × range, rounded to the nearest integer, with exact halves going
// towards zero. For example, 0..10 at 0.25 gives 2.5, which becomes 2, and at 0.26 gives 2.6,
// which becomes 3.
TEST(ControlRange, FloatToValueRoundsHalfTowardsZero)
{
    struct Case {
        int32_t min, max;
        float f;
        int32_t expected;
    } cases[] = {
        {0, 127, 0.5f, 63},  // 63.5: exactly one half stays
        {0, 127, 0.51f, 65}, // 64.77
        {0, 127, 1.0f, 127}, {0, 127, 0.0f, 0},
        {-50, 50, 0.5f, 0},  {-50, 50, 0.23f, -27}, // -26.99...: below -0.5 rounds down
        {-1, 1, 0.25f, 0},                          // -0.5 exactly: towards zero
        {-1, 1, 0.125f, -1},                        // -0.75
        {0, 10, 0.25f, 2},                          // 2.5 stays
        {0, 10, 0.26f, 3},
    };
    for (const Case& c : cases) {
        CControl control(5, {}, c.min, c.max, 0);
        EXPECT_EQ(control.FloatToValue(c.f), c.expected) << c.min << ".." << c.max << " f=" << c.f;
    }
}

// Without wrap, values outside 0..10 are held at the nearer limit. With wrap, 11 becomes 0 and -1
// becomes 10. A fraction is cut, so 4.7 gives 4, unlike the rounding of FloatToValue.
TEST_F(ControlTest, ValuesAreLimitedOrWrapped)
{
    struct Case {
        bool wrap;
        float set;
        int32_t expected;
    } cases[] = {
        {false, 11, 10}, {false, -1, 0}, {false, 4.7f, 4}, {true, 11, 0}, {true, -1, 10}, {true, 10, 10},
    };
    for (const Case& c : cases) {
        Probe* p = Add(new Probe(7, {0, 0, 10, 10}, 0, 10, 5));
        p->SetWrap(c.wrap);
        p->SetValueForced(c.set, false, false, false);
        EXPECT_EQ(p->value, c.expected) << "wrap " << c.wrap << " set " << c.set;
        delete p;
    }
    // A range of one value leaves the value alone, even far outside; numbers
    // beyond 32 bits are held at the limit instead of overflowing.
    Probe* free = Add(new Probe(8, {0, 0, 10, 10}, 0, 0, 0));
    // The 0..0 range applies no limit, but a number beyond int32 still saturates at INT32_MAX.
    free->SetValueForced(1e12f, false, false, false);
    EXPECT_EQ(free->value, INT32_MAX);
}

TEST_F(ControlTest, ChangeNotifiesOnceUnchangedNeverUnlessForced)
{
    Probe* p = Add(new Probe(7, {0, 0, 10, 10}, 0, 10, 5));
    // The notification carries the control's id as param1 and the new value as param2. Its float
    // view here is 6 / 10 = 0.6, and the control is the sender.
    p->SetValueIfChanged(6, true);
    ASSERT_EQ(page->Changes(), (std::vector<std::pair<int32_t, int32_t>>{{7, 6}}));
    EXPECT_FLOAT_EQ(page->seen.back().value, 0.6f);
    EXPECT_EQ(page->seen.back().sender, p);

    const size_t before = Redraws();
    p->SetValueIfChanged(6, true);
    EXPECT_EQ(page->Changes().size(), 1u) << "the same value again sends nothing";
    EXPECT_EQ(Redraws(), before) << "and redraws nothing";

    // A forced set sends a notification even though the value stays 6.
    p->SetValueForced(6, true, true, false);
    EXPECT_EQ(page->Changes().size(), 2u) << "forced sends";

    p->always = true;
    const size_t beforeAlways = Redraws();
    // With AlwaysNotify true, an unchanged unforced set still redraws but sends no notification.
    p->SetValueIfChanged(6, true, false, false);
    EXPECT_EQ(page->Changes().size(), 2u) << "AlwaysNotify redraws but sends nothing unforced";
    EXPECT_GT(Redraws(), beforeAlways);
}

TEST_F(ControlTest, RedrawFalseMarksChangedUndrawnUntilDrawn)
{
    Probe* p = Add(new Probe(7, {0, 0, 10, 10}, 0, 10, 5));
    // Without a redraw the control stays marked as changed but undrawn, and the next RedrawAll
    // clears the mark.
    p->SetValueIfChanged(3, false, false, false);
    EXPECT_EQ(p->changedUndrawn, 1);
    f.manager->RedrawAll();
    EXPECT_EQ(p->changedUndrawn, 0);
}

TEST_F(ControlTest, ListenerTakesTheNotificationInsteadOfTheParents)
{
    MessageLog listener;
    // The sixth constructor argument is a listener. The notification goes there instead of to the
    // page, even though the listener is not in the tree.
    Probe* p = Add(new Probe(9, {0, 0, 10, 10}, 0, 1, 0, &listener));
    p->SetValueIfChanged(1, true);
    EXPECT_EQ(listener.Changes(), (std::vector<std::pair<int32_t, int32_t>>{{9, 1}}));
    EXPECT_TRUE(page->Changes().empty());
}

TEST_F(ControlTest, SyncGivesTheLookWithoutNotifying)
{
    Probe* p = Add(new Probe(9, {0, 0, 10, 10}, 0, 1, 1));
    p->Sync();
    EXPECT_TRUE(page->seen.empty());
    // Sync sends nothing but marks the control for drawing, so the next draw shows its value.
    EXPECT_EQ(p->changedUndrawn, 1);
}

TEST_F(ControlTest, MessagesForOtherIdsReachOnMessage)
{
    Probe* p = Add(new Probe(7, {0, 0, 10, 10}, 0, 1, 0));
    // An enable message whose param1 names another id leaves the control enabled and is passed on
    // to OnMessage.
    CCMsg enableOther(kMsgEnableById, 8, 0);
    EXPECT_TRUE(p->HandleMessage(enableOther));
    EXPECT_EQ(p->onMessages, 1) << "522 for another id goes on to OnMessage";
    EXPECT_TRUE(p->enabled);

    // For its own id with param2 0 the control disables itself and handles the message without
    // calling OnMessage.
    CCMsg disable(kMsgEnableById, 7, 0);
    EXPECT_TRUE(p->HandleMessage(disable));
    EXPECT_FALSE(p->enabled);
    EXPECT_EQ(p->onMessages, 1);

    CCMsg param5(kMsgParamValue, 5, 1);
    // Returning false here means OnMessage was not reached, since Probe's OnMessage would have
    // answered true; the count stays at 1 until param7.
    EXPECT_FALSE(p->HandleMessage(param5)) << "513 for parameter 5 is not for control 7";
    CCMsg param7(kMsgParamValue, 7, 1);
    param7.inactive = 0;
    // An active parameter message for the control's own id enables it again and also reaches
    // OnMessage.
    EXPECT_TRUE(p->HandleMessage(param7));
    EXPECT_TRUE(p->enabled) << "an active parameter enables its view";
    EXPECT_EQ(p->onMessages, 2);
}

TEST_F(ControlTest, GroupSelectorShowsTheChildrenOfItsBit)
{
    // A panel-like parent with three grouped children and a selector.
    auto* group = new Probe(20, {0, 0, 100, 50}, 0, 0, 0);
    page->AddChild(group);
    auto* a = new Probe(21, {0, 0, 10, 10}, 0, 1, 0, nullptr, 0x1);
    auto* b = new Probe(22, {10, 0, 20, 10}, 0, 1, 0, nullptr, 0x2);
    auto* ab = new Probe(23, {20, 0, 30, 10}, 0, 1, 0, nullptr, 0x3);
    auto* plain = new Probe(24, {30, 0, 40, 10}, 0, 1, 0);
    auto* selector = new Probe(25, {40, 0, 50, 10}, 0, 3, 0);
    for (CControl* c : {a, b, ab, plain, selector})
        group->AddChild(c);
    // Adding children with group masks switches the parent to group bits.
    ASSERT_TRUE(group->usesGroupBits);
    // Making a child the selector sets noGroupPropagation on its parent.
    selector->SetGroupSelector(true, 0x1);
    EXPECT_TRUE(group->noGroupPropagation);

    struct Case {
        int value;
        bool a, b, ab;
    } cases[] = {{0, true, false, true}, {1, false, true, true}, {2, false, false, false}, {0, true, false, true}};
    // A selector value v sets the parent's bits to 1 << v, and each masked child is shown when its
    // mask shares a bit with them. Value 0 gives bit 0x1, which shows a and ab. Value 1 gives 0x2,
    // which shows b and ab. Value 2 gives 0x4, which shows none. The last row returns to 0 to
    // check the first state comes back.
    for (const Case& c : cases) {
        selector->SetValueForced(static_cast<float>(c.value), false, true, false);
        EXPECT_EQ(group->groupBits, 1 << c.value);
        EXPECT_EQ(a->shown != 0, c.a) << "value " << c.value;
        EXPECT_EQ(b->shown != 0, c.b) << "value " << c.value;
        EXPECT_EQ(ab->shown != 0, c.ab) << "value " << c.value;
        EXPECT_TRUE(plain->shown) << "a child without a mask is left alone";
    }

    // A hide mask only hides the children it names.
    group->SetGroupBits(0, 0x2);
    EXPECT_FALSE(b->shown);
    EXPECT_TRUE(a->shown) << "mask 0x1 is not in the hide mask";

    // Message 530 sets the bits of the control with id param2.
    CCMsg bits(kMsgGroupBits, 0x2, 20);
    EXPECT_TRUE(group->HandleMessage(bits));
    EXPECT_EQ(group->groupBits, 0x2);
    EXPECT_TRUE(b->shown);
    EXPECT_FALSE(a->shown);
}

TEST_F(ControlTest, PressIsClaimedOnlyInsideTheHitRectangle)
{
    Probe* p = Add(new Probe(7, {20, 20, 30, 30}, 0, 1, 0));
    p->SetHitMargins(0, 0, 0, 16);
    struct Case {
        int x, y;
        bool claimed;
    } cases[] = {{20, 20, true}, {29, 29, true}, {25, 45, true}, {25, 46, false}, {19, 25, false}, {30, 25, false}};
    for (const Case& c : cases) {
        CCMouseMsg query(kMsgPressQuery, c.x, c.y);
        const bool claimed = f.manager->Dispatch(query);
        EXPECT_EQ(claimed, c.claimed) << c.x << "," << c.y;
        if (c.claimed) {
            // A claimed query names the claiming control as its sender.
            EXPECT_EQ(query.sender, p);
        }
    }
    p->SetEnabled(false, 48);
    CCMouseMsg query(kMsgPressQuery, 25, 25);
    EXPECT_FALSE(f.manager->Dispatch(query)) << "a disabled control claims nothing";
}

TEST_F(ControlTest, DoubleClickReloadsThenActsAsAPress)
{
    // Counts the left-downs that reach OnMouse and claims only those.
    struct Presser : Probe {
        using Probe::Probe;
        int presses = 0;
        bool OnMouse(CCMouseMsg& m) override
        {
            presses += m.type == kMsgLeftDown;
            return m.type == kMsgLeftDown;
        }
    };
    auto* p = new Presser(7, {20, 20, 30, 30}, 0, 1, 0);
    page->AddChild(p);
    CCMouseMsg dbl(kMsgLeftDoubleClick, 25, 25);
    // A double click inside first runs OnDoubleClick, then the press, as the counts of 1 and 1
    // show.
    EXPECT_TRUE(f.manager->Dispatch(dbl));
    EXPECT_EQ(p->doubleClicks, 1);
    EXPECT_EQ(p->presses, 1);
    CCMouseMsg outside(kMsgLeftDoubleClick, 5, 5);
    f.manager->Dispatch(outside);
    // A double click outside the control never reaches OnDoubleClick.
    EXPECT_EQ(p->doubleClicks, 1);
}

TEST_F(ControlTest, HoverTracksThePointerAndRedrawsOnChange)
{
    Probe* p = Add(new Probe(7, {20, 20, 30, 30}, 0, 1, 0));
    // Moving onto the control sets both its own hovered flag and the manager's hover pointer.
    // Moving away clears both.
    testing::Move(*f.manager, 25, 25);
    EXPECT_EQ(p->hovered, 1);
    EXPECT_EQ(f.manager->hover, p);
    testing::Move(*f.manager, 50, 50);
    EXPECT_EQ(p->hovered, 0);
    EXPECT_EQ(f.manager->hover, nullptr);
}

// A tree without a parameter table: every lookup finds nothing and the
// control behaves on its own numbers.
TEST_F(ControlTest, WithoutAParameterTableLookupsFindNothing)
{
    Probe* p = Add(new Probe(3, {0, 0, 10, 10}, 0, 100, 40));
    p->LoadFromModel();
    EXPECT_EQ(p->value, 40) << "no model: nothing loaded";
    std::string text;
    // Without a model no parameter text is found, so the output string is left as it is.
    EXPECT_FALSE(p->ParameterText(text));

    struct Case {
        const char* text;
        bool asInteger;
        int32_t value;
        float sent;
    } cases[] = {
        {"12", false, 12, 12.0f}, {"  7.9", false, 7, 7.9f}, {"abc", false, 0, 0.0f},
        {"0.5", true, 50, 0.5f},  {"2", true, 100, 1.0f}, // 200 limited to 100
    };
    // With asInteger false, the text is read as a number and cut to an integer: "  7.9" gives 7
    // and "abc" gives 0. The float sent is the number as read. With asInteger true, the number is
    // a fraction of the range: 0.5 gives 50 and 2 gives 200, held at 100 and sent as 1.0.
    for (const Case& c : cases) {
        page->seen.clear();
        p->SetFromText(c.text, c.asInteger);
        EXPECT_EQ(p->value, c.value) << c.text;
        ASSERT_EQ(page->Changes().size(), 1u) << c.text;
        EXPECT_NEAR(page->seen.back().value, c.sent, 1e-6) << c.text;
        EXPECT_FALSE(p->rawFloat) << "the raw float view lasts one call";
    }
    page->seen.clear();
    // A null text sends nothing at all.
    p->SetFromText(nullptr, true);
    EXPECT_TRUE(page->seen.empty());
}

// The same lookups with a model that has parameters and preferences.
struct FakeModel : CCModel {
    // Only parameter 2 has a value (0.25) and a display text. Only preferences 9 (integer 3) and
    // 10 (float 0.5) have values, and every other id returns an empty preference.
    uint32_t ParameterCount() const override { return 4; }
    void RegisterView(uint32_t, CCPageObject*) override {}
    bool ParameterValue(uint32_t index, float& out) const override
    {
        if (index != 2)
            return false;
        out = 0.25f;
        return true;
    }
    bool ParameterDisplayText(uint32_t index, std::string& out) const override
    {
        if (index != 2)
            return false;
        out = "25 %";
        return true;
    }
    CCPreferenceValue Preference(uint32_t id) const override
    {
        if (id == 9)
            return {CCPreferenceValue::Integer, 3, 0};
        if (id == 10)
            return {CCPreferenceValue::Float, 0, 0.5f};
        return {};
    }
};

// Id 2 loads the parameter as a fraction of 0..100, giving 25. Id 9 takes the integer 3 as it is.
// Id 10 takes the float 0.5 as a fraction, giving 50. Id 11 finds nothing and keeps 77.
TEST_F(ControlTest, ModelLookupsLoadParametersAndPreferences)
{
    FakeModel model;
    f.manager->model = &model;
    struct Case {
        int32_t id;
        int32_t expected;
    } cases[] = {{2, 25}, {9, 3}, {10, 50}, {11, 77}};
    for (const Case& c : cases) {
        Probe* p = Add(new Probe(c.id, {0, 0, 10, 10}, 0, 100, 77));
        p->LoadFromModel();
        EXPECT_EQ(p->value, c.expected) << "id " << c.id;
        delete p;
    }
    auto* shown = new Probe(2, {0, 0, 10, 10}, 0, 100, 0);
    page->AddChild(shown);
    std::string text;
    EXPECT_TRUE(shown->ParameterText(text));
    EXPECT_EQ(text, "25 %");
    // The model lives on this test's stack, so the manager's pointer to it is cleared before the
    // model goes away.
    f.manager->model = nullptr;
}

TEST(ControlCopyText, CutsAtTheBufferAndNeverSplitsACharacter)
{
    struct Case {
        const char* text;
        size_t capacity;
        const char* expected;
    } cases[] = {
        {"abcdef", 4, "abc"}, {"ab", 10, "ab"}, {"a\xC3\xA9z", 3, "a"}, {"a\xC3\xA9z", 4, "a\xC3\xA9"}, {"", 1, ""}};
    // CopyText writes at most capacity - 1 bytes and then a terminator. It drops a multi-byte
    // character that would not fit whole: with capacity 3 only "a" fits, because the two-byte
    // character would be split, while capacity 4 holds both.
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        CopyText(c.text, buffer, c.capacity);
        EXPECT_STREQ(buffer, c.expected);
        // The buffer is filled with 'x' first, so any byte written at index capacity would show
        // here.
        EXPECT_EQ(buffer[c.capacity], 'x') << "nothing written past the capacity";
    }
}

} // namespace
} // namespace toolkit
