// Routing of window input: order, press claims, modal panels, hover.
#include "toolkit/CCPageManager.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

namespace toolkit {
namespace {

using testing::ToolkitFixture;

using Log = std::vector<std::string>;

// Logs what reaches it; claims presses inside itself when asked to.
struct Probe : CCPageObject {
    // Logs every mouse and other message as "name:type". On a move inside, it makes itself the
    // manager's hover object. When claims is true, it takes press queries and left-downs inside
    // itself.
    Probe(std::string n, CCRect r, Log& l, bool claim = true)
        : CCPageObject(r), name(std::move(n)), log(l), claims(claim)
    {}
    std::string name;
    Log& log;
    bool claims;
    bool handlesKeys = false;
    bool throwsOnKeys = false;
    int cursor = 0;
    // Runs during a claimed left-down, which lets a test act in the middle of a press.
    std::function<void()> onPress;

    bool HandleMouse(CCMouseMsg& m) override
    {
        log.push_back(name + ":" + std::to_string(m.type));
        const bool inside = HitTest(m.x, m.y);
        if (m.type == kMsgMouseMove && inside)
            if (CCPageManager* manager = GetManager())
                manager->SetHoverObject(this);
        if (m.type == kMsgPressQuery && claims && inside) {
            m.sender = this;
            return true;
        }
        if (m.type == kMsgLeftDown && claims && inside) {
            if (onPress)
                onPress();
            return true;
        }
        return false;
    }
    bool HandleMessage(CCMsg& m) override
    {
        log.push_back(name + ":" + std::to_string(m.type));
        // The throw tests how the manager ends a message that raises CCPageException.
        if (m.type == kMsgKeyDown && throwsOnKeys)
            throw CCPageException();
        return handlesKeys && m.type == kMsgKeyDown;
    }
    int GetCursor(int32_t, int32_t) override { return cursor; }
};

// A panel never claims a press itself and reports closeMode as its modal close mode.
struct Panel : Probe {
    Panel(CCRect r, Log& l, int mode) : Probe("panel", r, l, false), closeMode(mode) {}
    int closeMode;
    int ModalCloseMode() const override { return closeMode; }
};

struct LoggingManager : CCPageManager {
    LoggingManager(Log& l) : CCPageManager({0, 0, 200, 200}), log(l) {}
    Log& log;
    // Logs every message the manager handles itself, except redraws, then passes it on to the base
    // handling.
    bool HandleManagerMessage(CCMsg& m) override
    {
        if (m.type != kMsgRedraw)
            log.push_back("manager:" + std::to_string(m.type));
        return CCPageManager::HandleManagerMessage(m);
    }
};

struct DispatchFixture : ::testing::Test {
    ToolkitFixture f{200, 200};
    Log log;
    LoggingManager* manager = nullptr;

    // Replaces the toolkit fixture's manager with a LoggingManager wired to the same window and
    // back buffer. The raw pointer is taken before ownership moves into f.manager.
    void SetUp() override
    {
        auto m = std::make_unique<LoggingManager>(log);
        m->SetWindow(&f.window);
        m->SetBackBuffer(f.ctx.get());
        m->SetDrawable(true);
        m->SetLive(true);
        manager = m.get();
        f.manager = std::move(m);
    }
    // A press as the window makes it: the query, then the press when claimed.
    bool Press(int x, int y, CCPageObject** claimant = nullptr)
    {
        CCMouseMsg query(kMsgPressQuery, x, y);
        const bool claimed = manager->Dispatch(query);
        // The claimant is taken from the query's sender, and only when the query was claimed.
        if (claimant)
            *claimant = claimed ? query.sender : nullptr;
        if (claimed) {
            CCMouseMsg down(kMsgLeftDown, x, y);
            manager->Dispatch(down);
        }
        return claimed;
    }
    void Move(int x, int y)
    {
        CCMouseMsg move(kMsgMouseMove, x, y);
        manager->Dispatch(move);
    }
};

TEST_F(DispatchFixture, KeysGoToTheManagerFirstThenChildrenInOrderUntilHandled)
{
    auto* a = new Probe("a", {0, 0, 10, 10}, log);
    auto* b = new Probe("b", {0, 0, 10, 10}, log);
    auto* c = new Probe("c", {0, 0, 10, 10}, log);
    b->handlesKeys = true;
    manager->AddChild(a);
    manager->AddChild(b);
    manager->AddChild(c);
    CCMsg key(kMsgKeyDown, 0x35);
    EXPECT_TRUE(manager->Dispatch(key));
    // The manager sees the key first, then the children in the order they were added. b handles
    // it, so c never sees it.
    EXPECT_EQ(log, (Log{"manager:263", "a:263", "b:263"}));
}

TEST_F(DispatchFixture, FocusObjectSeesMouseMessagesFirst)
{
    auto* a = new Probe("a", {0, 0, 50, 50}, log);
    auto* focused = new Probe("focused", {100, 100, 150, 150}, log, false);
    manager->AddChild(a);
    manager->AddChild(focused);
    // The focused object lies far from (10, 10), yet it still sees the release before a does.
    focused->SetFocus(true);
    EXPECT_EQ(manager->focus, focused);
    CCMouseMsg up(kMsgLeftUp, 10, 10);
    manager->Dispatch(up);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "focused:258");
    EXPECT_EQ(log[1], "a:258");
}

TEST_F(DispatchFixture, PressQueryIsAnsweredByTheObjectUnderThePointer)
{
    auto* a = new Probe("a", {0, 0, 50, 50}, log);
    manager->AddChild(a);
    CCPageObject* claimant = nullptr;
    EXPECT_TRUE(Press(10, 10, &claimant));
    EXPECT_EQ(claimant, a);
    EXPECT_FALSE(Press(100, 100, &claimant)) << "nothing there: the window moves itself instead";
    // The unclaimed press still passes the query through a, which declines it.
    EXPECT_EQ(log.back(), "a:267");
}

TEST_F(DispatchFixture, ThrownPageExceptionEndsTheMessageAsNotHandled)
{
    auto* a = new Probe("a", {0, 0, 50, 50}, log);
    auto* b = new Probe("b", {0, 0, 50, 50}, log);
    a->throwsOnKeys = true;
    b->handlesKeys = true;
    manager->AddChild(a);
    manager->AddChild(b);
    CCMsg key(kMsgKeyDown, 13);
    // a throws, so the key ends as not handled and b never sees it. Both the batch depth and the
    // lock depth are back at 0 afterwards.
    EXPECT_FALSE(manager->Dispatch(key));
    EXPECT_EQ(log.back(), "a:263") << "b never saw it";
    EXPECT_EQ(manager->batchDepth, 0);
    EXPECT_EQ(manager->LockDepth(), 0);
}

struct ModalCase {
    int mode;
    const char* where;
    bool closes;
    bool panelClaims; // the panel itself answers the press query
};

class ModalClose : public DispatchFixture, public ::testing::WithParamInterface<ModalCase> {};

TEST_P(ModalClose, Press)
{
    const ModalCase& c = GetParam();
    auto* page = new Probe("page", {0, 0, 200, 200}, log);
    manager->AddChild(page);
    auto* panel = new Panel({50, 50, 150, 150}, log, c.mode);
    panel->AddChild(new Probe("button", {10, 10, 30, 30}, log)); // window 60..80
    manager->ShowModal(panel);
    ASSERT_EQ(manager->modal, panel);

    const std::string where = c.where;
    // "empty" is inside the panel but off its button, "button" is on the button at window 60..80,
    // and "outside" is on the page beyond the panel.
    const CCPoint at = where == "empty" ? CCPoint{120, 120} : where == "button" ? CCPoint{65, 65} : CCPoint{10, 10};
    CCPageObject* claimant = nullptr;
    EXPECT_TRUE(Press(at.x, at.y, &claimant)) << "every press is claimed while a panel is open";
    EXPECT_EQ(manager->modal == nullptr, c.closes);
    if (c.panelClaims) {
        // The panel claims the press in every case except a mode 0 press on the button, which the
        // button claims itself.
        EXPECT_EQ(claimant, static_cast<CCPageObject*>(panel));
    }
    for (const std::string& e : log)
        EXPECT_NE(e, "page:257") << "nothing under the panel is pressed";
    // The manager handles message 529 in exactly the cases where the panel closes.
    EXPECT_EQ(std::find(log.begin(), log.end(), "manager:529") != log.end(), c.closes);
}

// Mode 0 and mode 2 close on any press off the button, while mode 1 closes only on a press outside
// the panel. A press on the button closes the panel in no mode.
INSTANTIATE_TEST_SUITE_P(Toolkit, ModalClose,
                         ::testing::Values(ModalCase{0, "empty", true, true}, ModalCase{0, "button", false, false},
                                           ModalCase{0, "outside", true, true}, ModalCase{1, "empty", false, true},
                                           ModalCase{1, "button", false, true}, ModalCase{1, "outside", true, true},
                                           ModalCase{2, "empty", true, true}, ModalCase{2, "button", false, true},
                                           ModalCase{2, "outside", true, true}),
                         [](const auto& info) {
                             // Builds case names such as mode1_outside.
                             return "mode" + std::to_string(info.param.mode) + "_" + info.param.where;
                         });

TEST_F(DispatchFixture, KeysReachOnlyTheManagerWhileAPanelIsOpen)
{
    auto* page = new Probe("page", {0, 0, 200, 200}, log);
    page->handlesKeys = true;
    manager->AddChild(page);
    auto* panel = new Panel({50, 50, 150, 150}, log, 0);
    panel->handlesKeys = true;
    manager->ShowModal(panel);
    log.clear();
    CCMsg key(kMsgKeyDown, 27);
    // Neither the page nor the panel sees the key, even though both handle keys, so the dispatch
    // reports it as not handled.
    EXPECT_FALSE(manager->Dispatch(key));
    EXPECT_EQ(log, (Log{"manager:263"}));
}

TEST_F(DispatchFixture, AControlMayCloseItsOwnPanelWhilePressed)
{
    auto* panel = new Panel({50, 50, 150, 150}, log, 1);
    auto* ok = new Probe("ok", {10, 10, 30, 30}, log);
    // Closes the panel from inside its own button's press handling.
    ok->onPress = [this] { manager->ShowModal(nullptr); };
    panel->AddChild(ok);
    manager->ShowModal(panel);
    EXPECT_TRUE(Press(65, 65));
    EXPECT_EQ(manager->modal, nullptr);
    // The panel was the manager's only child, so closing it leaves the manager with no children.
    EXPECT_EQ(manager->firstChild, nullptr);
    EXPECT_EQ(log.back(), "manager:529");
}

TEST_F(DispatchFixture, HoverChangesRestartTheHoverTimer)
{
    auto* a = new Probe("a", {0, 0, 50, 50}, log);
    auto* b = new Probe("b", {60, 0, 110, 50}, log);
    b->cursor = kCursorHand;
    manager->AddChild(a);
    manager->AddChild(b);
    // Counts only the starts of the hover timer with its own id and delay.
    auto hoverTimerStarts = [&] {
        int n = 0;
        for (auto [id, ms] : f.window.timerStarts)
            n += id == kHoverTimerId && ms == kHoverTimerMs;
        return n;
    };
    Move(10, 10);
    EXPECT_EQ(manager->hover, a);
    EXPECT_EQ(hoverTimerStarts(), 1);
    Move(20, 20);
    EXPECT_EQ(hoverTimerStarts(), 1) << "same object: no restart";
    Move(70, 10);
    EXPECT_EQ(manager->hover, b);
    EXPECT_EQ(hoverTimerStarts(), 2);
    EXPECT_EQ(f.window.cursors.back(), kCursorHand) << "the hover object's cursor";
    Move(150, 150);
    EXPECT_EQ(manager->hover, nullptr);
    // The timer restarts whenever the hover object changes, including a change to no object, but
    // not on moves within the same object. The cursor follows the hover object and falls back to
    // the arrow when there is none.
    EXPECT_EQ(hoverTimerStarts(), 3) << "leaving every object restarts it too";
    EXPECT_EQ(f.window.cursors.back(), kCursorArrow);

    log.clear();
    CCMsg timer(kMsgTimer, kHoverTimerId);
    manager->Dispatch(timer);
    // The hover message reaches a even though no object is under the pointer at that moment.
    EXPECT_EQ(log, (Log{"manager:518", "a:517"})) << "the hover message goes to the first child";
}

TEST_F(DispatchFixture, DisabledObjectsCannotBecomeHoverObjects)
{
    auto* a = new Probe("a", {0, 0, 50, 50}, log);
    manager->AddChild(a);
    a->enabled = 0;
    // A disabled object is refused, so the hover stays empty.
    manager->SetHoverObject(a);
    EXPECT_EQ(manager->hover, nullptr);
}

TEST_F(DispatchFixture, RemovingAnObjectClearsTheSlotsPointingIntoIt)
{
    auto* box = new Probe("box", {0, 0, 50, 50}, log);
    auto* inner = new Probe("inner", {1, 1, 5, 5}, log);
    box->AddChild(inner);
    manager->AddChild(box);
    inner->SetFocus(true);
    manager->SetHoverObject(inner);
    manager->previousHover = inner;
    // Deleting the box also deletes inner, and the focus, hover and previous hover slots that
    // pointed at inner are all cleared.
    delete box;
    EXPECT_EQ(manager->focus, nullptr);
    EXPECT_EQ(manager->hover, nullptr);
    EXPECT_EQ(manager->previousHover, nullptr);
    Move(2, 2); // must not touch the deleted objects
}

} // namespace
} // namespace toolkit
