// The surface window's controls as Qt accessibility objects, on the
// offscreen platform: the tree's roles, names and states, the actions
// against a click, and an interface that outlives its control. The
// announcements need a reader on the bus: the AT-SPI tests hear them.
#include "platform/gui/AccessibleTree.h"
#include "platform/gui/PngBitmapLoader.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "platform/gui/tests/LiveWindow.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCTextCtrl.h"
#include "toolkit/CCToolkit.h"

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace toolkit;
using platform::gui::SurfaceWindow;

// Records (param1, param2) for every value-changed message and claims only those. The tests expect
// the pairs to be a control's id and its new state.
struct Page : CCPage {
    // Page id 101, 320 × 200 logical pixels.
    Page() : CCPage(101, {0, 0, 320, 200}, 0) {}
    std::vector<std::pair<int32_t, int32_t>> changes;
    bool HandleMessage(CCMsg& m) override
    {
        if (m.type == kMsgValueChanged)
            changes.emplace_back(m.param1, m.param2);
        return m.type == kMsgValueChanged;
    }
};

class AccessibleTreeTest : public ::testing::Test {
protected:
    // Writes a 20 × 10 green strip as bitmap 500 and a 40 × 20 "@2x" copy into the temporary
    // folder the loader reads, then starts the toolkit.
    void SetUp() override
    {
        ASSERT_TRUE(skins.isValid());
        QImage strip(20, 10, QImage::Format_ARGB32);
        strip.fill(QColor(40, 140, 40));
        ASSERT_TRUE(strip.save(skins.filePath("500.png")));
        ASSERT_TRUE(strip.scaled(40, 20).save(skins.filePath("500@2x.png")));
        ToolkitStart({&loader, &painter});

        manager = std::make_unique<CCPageManager>(CCRect{0, 0, 320, 200});
        page = new Page;
        manager->AddChild(page);
        // Apply is id 11 in click mode. Remember, id 12, is a toggle inside the Options panel,
        // whose id 4096 is shared with both labels.
        apply = new CCOnOffButton(11, CCPoint{10, 10}, 500, 2, kModeClick);
        apply->accessibleName = "Apply";
        page->AddChild(apply);
        panel = new CCPanel(4096, {10, 40, 210, 120});
        panel->accessibleName = "Options";
        page->AddChild(panel);
        tick = new CCOnOffButton(12, CCPoint{0, 0}, 500, 2, kModeToggle);
        tick->accessibleName = "Remember";
        panel->AddChild(tick);
        password = new CCTextCtrl(13, {20, 0, 120, 16}, 0);
        password->accessibleName = "password";
        password->SetPassword(true);
        panel->AddChild(password);
        // The text is set after the control is added to the panel.
        password->SetText("s3cret");
        status = new CCStaticTextCtrl(4096, {10, 150, 300, 166});
        page->AddChild(status);
        status->SetText("Ready");
        hidden = new CCStaticTextCtrl(4096, {10, 170, 300, 186});
        page->AddChild(hidden);
        hidden->SetText("not shown");
        // The invisible label must not show up in the accessibility tree.
        hidden->SetVisible(false);

        window = OpenLiveWindow(*manager);
        ASSERT_NE(window, nullptr);
        // The window's own interface is the root of the tree the tests walk.
        root = QAccessible::queryAccessibleInterface(window.get());
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override
    {
        // The window goes before the manager it shows, and the toolkit stops last.
        window.reset();
        manager.reset();
        ToolkitStop();
    }
    // Searches direct children only and returns the first whose name matches, or null if none
    // does.
    QAccessibleInterface* ChildNamed(QAccessibleInterface* parent, const char* name) const
    {
        for (int i = 0; i < parent->childCount(); ++i)
            if (QAccessibleInterface* c = parent->child(i); c && c->text(QAccessible::Name) == QLatin1String(name))
                return c;
        return nullptr;
    }

    QTemporaryDir skins;
    // Declared after skins, so the folder exists before the loader is given its path.
    platform::gui::PngBitmapLoader loader{{skins.path().toStdString()}};
    platform::gui::QtVectorPainter painter;
    std::unique_ptr<CCPageManager> manager;
    Page* page = nullptr;
    CCOnOffButton* apply = nullptr;
    CCPanel* panel = nullptr;
    CCOnOffButton* tick = nullptr;
    CCTextCtrl* password = nullptr;
    CCStaticTextCtrl* status = nullptr;
    CCStaticTextCtrl* hidden = nullptr;
    std::unique_ptr<SurfaceWindow> window;
    QAccessibleInterface* root = nullptr;
};

TEST_F(AccessibleTreeTest, ShownControlsInTheirOrderWithRoleNameAndState)
{
    // The page stands aside; the hidden label is left out.
    struct Row {
        const char* name;
        QAccessible::Role role;
    };
    // The page itself gets no node, so its controls are the window's direct children, in the order
    // they were added.
    const std::vector<Row> top = {
        {"Apply", QAccessible::Button}, {"Options", QAccessible::Pane}, {"Ready", QAccessible::StaticText}};
    ASSERT_EQ(root->childCount(), static_cast<int>(top.size()));
    for (size_t i = 0; i < top.size(); ++i) {
        QAccessibleInterface* c = root->child(static_cast<int>(i));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->text(QAccessible::Name).toStdString(), top[i].name) << i;
        EXPECT_EQ(c->role(), top[i].role) << top[i].name;
        EXPECT_EQ(c->parent(), root) << top[i].name;
        EXPECT_EQ(root->indexOfChild(c), static_cast<int>(i));
    }

    QAccessibleInterface* options = root->child(1);
    ASSERT_EQ(options->childCount(), 2);
    QAccessibleInterface* remember = options->child(0);
    EXPECT_EQ(remember->role(), QAccessible::CheckBox);
    EXPECT_TRUE(remember->state().checkable);
    EXPECT_FALSE(remember->state().checked);
    EXPECT_EQ(remember->parent(), options);
    // Where the control is on the screen, for a reader's magnifier.
    EXPECT_EQ(remember->rect().topLeft(), window->mapToGlobal(QPoint(10, 40)));

    QAccessibleInterface* secret = options->child(1);
    EXPECT_EQ(secret->role(), QAccessible::EditableText);
    EXPECT_TRUE(secret->state().passwordEdit);
    EXPECT_EQ(secret->text(QAccessible::Name), QStringLiteral("password"));
    EXPECT_TRUE(secret->text(QAccessible::Value).isEmpty()) << "a password is never read out";

    // Disabling the panel disables what is inside it, and takes its actions.
    QAccessibleActionInterface* actions = remember->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    panel->SetEnabled(false);
    EXPECT_TRUE(remember->state().disabled);
    // Once disabled, the control offers no actions at all.
    EXPECT_TRUE(actions->actionNames().isEmpty());
}

TEST_F(AccessibleTreeTest, ActionsSendWhatAClickSends)
{
    QAccessibleInterface* button = ChildNamed(root, "Apply");
    QAccessibleInterface* remember = ChildNamed(ChildNamed(root, "Options"), "Remember");
    ASSERT_TRUE(button && remember);

    remember->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(remember->state().checked);
    remember->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(remember->state().checked);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    const auto byAction = page->changes;
    // Toggling twice gives (12,1) then (12,0), and pressing Apply gives (11,1).
    EXPECT_EQ(byAction, (std::vector<std::pair<int32_t, int32_t>>{{12, 1}, {12, 0}, {11, 1}}));

    // The same three by clicks.
    page->changes.clear();
    // Clicks the centres of Remember, Remember again, then Apply, mirroring the three actions
    // above.
    for (const CCRect& r : {tick->rect, tick->rect, apply->rect}) {
        const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        QTest::mousePress(window.get(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(page->changes, byAction);
}

TEST_F(AccessibleTreeTest, AnInterfaceOutlivingItsControlIsInvalid)
{
    QAccessibleInterface* label = ChildNamed(root, "Ready");
    ASSERT_NE(label, nullptr);
    const QAccessible::Id id = QAccessible::uniqueId(label);
    // Nothing is drawn meanwhile, so the tree is not walked again before
    // the reader asks.
    manager->SetLive(false);
    page->RemoveChild(status);
    delete status;
    status = nullptr;
    // The id still finds the same interface after its control is deleted.
    ASSERT_EQ(QAccessible::accessibleInterface(id), label);
    EXPECT_FALSE(label->isValid());
    EXPECT_TRUE(label->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(label->parent(), nullptr);
    EXPECT_EQ(label->actionInterface()->actionNames(), QStringList());
    // Only Apply and Options remain.
    EXPECT_EQ(root->childCount(), 2);
    EXPECT_EQ(ChildNamed(root, "Ready"), nullptr);

    // The next picture lets the interface go.
    manager->SetLive(true);
    manager->RedrawAll();
    // After a redraw, the id no longer maps to any interface.
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication is built before any test, because the fixture opens windows and reads
    // accessibility data.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
