/*
 * Tests CVSProcess's view table and update queue, and CPrefs built without a table. A plain
 * CVSProcess has no view table after attach, so views and updates are dropped. ThreeParameters
 * declares three parameters and records each delivered index together with its single flag, which
 * lets the tests check what the queue carries and in which order.
 */
#include "framework/CPrefs.h"
#include "framework/CVSProcess.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace framework;
using toolkit::CCPageObject;

namespace {

// Distinct non-null pointer values such as 0x1000 and 0x2000; the tests only store and compare
// them, and they point at no object.
CCPageObject* fakeView(int n)
{
    return reinterpret_cast<CCPageObject*>(static_cast<uintptr_t>(0x1000 * n));
}

TEST(CVSProcess, WithoutParameterTableEverythingIsEmpty)
{
    CVSProcess process;
    process.attach();
    EXPECT_FALSE(process.hasViewTable());
    process.setView(0, fakeView(1));
    EXPECT_EQ(process.getView(0), nullptr);
    process.postUpdate(CVSProcess::kUpdateAll);
    process.postUpdate(0);
    EXPECT_TRUE(process.isQueueEmpty());
    EXPECT_EQ(process.peekUpdate(), CVSProcess::kQueueEmpty);
    EXPECT_EQ(process.popUpdate(), CVSProcess::kQueueEmpty);
    // Processing an empty queue must simply return.
    process.processUpdates();
}

// A process that declares parameters, to show the queue carries them.
class ThreeParameters : public CVSProcess {
public:
    std::vector<std::pair<uint32_t, bool>> delivered;

protected:
    uint32_t parameterCount() const override { return 3; }
    void deliverParameter(uint32_t index, CCPageObject*, bool single) override
    {
        delivered.emplace_back(index, single);
    }
};

TEST(CVSProcess, QueueCarriesOnlyParametersWithViews)
{
    ThreeParameters process;
    process.attach();
    ASSERT_TRUE(process.hasViewTable());
    process.setView(0, fakeView(1));
    process.setView(2, fakeView(2));
    process.postUpdate(1); // no view: not queued
    process.postUpdate(7); // out of range
    // Parameters 2 and 0 are queued in that order, so the front of the queue is 2, and each is
    // delivered once as a single update.
    process.postUpdate(2);
    process.postUpdate(0);
    EXPECT_EQ(process.peekUpdate(), 2u);
    process.processUpdates();
    EXPECT_EQ(process.delivered, (std::vector<std::pair<uint32_t, bool>>{{2, true}, {0, true}}));
    EXPECT_TRUE(process.isQueueEmpty());
}

TEST(CVSProcess, UpdateAllGoesFirstAndRefreshesEveryView)
{
    ThreeParameters process;
    process.attach();
    process.setView(1, fakeView(1));
    process.setView(2, fakeView(2));
    process.postUpdate(2);
    // An update-all posted after 2 still comes first. Only the views 1 and 2 are delivered, each
    // once with single false, so the earlier single update for 2 is not delivered separately.
    process.postUpdate(CVSProcess::kUpdateAll);
    EXPECT_EQ(process.peekUpdate(), CVSProcess::kUpdateAll);
    process.processUpdates();
    EXPECT_EQ(process.delivered, (std::vector<std::pair<uint32_t, bool>>{{1, false}, {2, false}}));
    EXPECT_TRUE(process.isQueueEmpty());
}

TEST(CPrefs, LookupFindsNothing)
{
    // With a null table the preferences hold no entries.
    CPrefs prefs("SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00", nullptr);
    EXPECT_EQ(prefs.size(), 0u);
    for (uint16_t id : {0, 1, 4099, 65535}) {
        EXPECT_EQ(prefs.find(id), nullptr);
        EXPECT_EQ(prefs.flagsOf(id), 0u);
        EXPECT_EQ(prefs.integerOf(id), 0);
        // Setting an id that is not there adds nothing, so the size stays 0.
        prefs.set(id, 5, true);
    }
    EXPECT_EQ(prefs.size(), 0u);
}

} // namespace
