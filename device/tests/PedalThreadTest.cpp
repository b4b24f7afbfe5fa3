/*
 * Tests PedalThread. It runs each submitted exchange on a worker thread with the device link and
 * runs the matching completions on the owner's thread when the owner calls finishAll. The optional
 * wake callback is counted once per finished exchange. A cancel reaches a running exchange only
 * when it was submitted with Cut::Allowed, and the next exchange starts with no cancel. Destroying
 * the thread returns within a bounded time even when an exchange is stuck, leaving that thread
 * adopted until it ends.
 */
#include "device/PedalThread.h"

#include "base/WorkerThread.h"
#include "device/tests/FakeHidBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using device::HidDeviceLink;
using device::PedalThread;
using Cut = PedalThread::Cut;

std::shared_ptr<ScriptedBus> emptyBus()
{
    // Every test gets a fresh bus; the exchanges here use only the link's cancel flag.
    return std::make_shared<ScriptedBus>(std::make_shared<ScriptedHid>());
}

// Waits in the exchange until the link is cancelled (or `limit` passes);
// says whether the cancel came.
bool waitForCancel(HidDeviceLink& link, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polls every millisecond, so the cancel is seen within about 1 ms of its arrival.
    while (!link.cancelled() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    return link.cancelled();
}

TEST(PedalThread, CompletionsRunOnTheOwnersThreadInTheOrderGiven)
{
    std::atomic<int> wakes{0};
    // The wake callback can run off the owner's thread, so its counter is atomic.
    PedalThread pedal(emptyBus(), [&] { ++wakes; });
    const auto owner = std::this_thread::get_id();
    std::vector<int> order;
    std::vector<std::thread::id> ranOn(3);
    for (int i = 0; i < 3; ++i)
        pedal.submit([&, i](HidDeviceLink&) { ranOn[static_cast<size_t>(i)] = std::this_thread::get_id(); },
                     [&, i] {
                         EXPECT_EQ(std::this_thread::get_id(), owner);
                         order.push_back(i);
                     },
                     Cut::Allowed);
    // The queued exchanges keep the thread busy until their completions have been taken.
    EXPECT_TRUE(pedal.busy());
    // finishAll runs the completions on this thread, which is why `order` needs no lock.
    ASSERT_TRUE(pedal.finishAll(5s));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (const auto& id : ranOn)
        EXPECT_NE(id, owner) << "an exchange ran on the owner's thread";
    // One wake per finished exchange; the last may come just after its
    // completion was taken.
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (wakes.load() < 3 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(wakes.load(), 3);
    EXPECT_FALSE(pedal.busy());
}

TEST(PedalThread, ACancelCutsAReadShortButNeverAWrite)
{
    struct Case {
        Cut cut;
        bool cutShort;
    };
    // With Cut::Allowed the exchange must see the cancel; with Cut::Never it must wait out its 300
    // ms without seeing one.
    for (const Case c : {Case{Cut::Allowed, true}, Case{Cut::Never, false}}) {
        PedalThread pedal(emptyBus(), nullptr);
        std::promise<void> started;
        std::atomic<bool> sawCancel{false};
        pedal.submit(
            [&](HidDeviceLink& link) {
                started.set_value();
                sawCancel = waitForCancel(link, 300ms);
            },
            [] {}, c.cut);
        // The next exchange starts afresh, whatever happened to this one.
        std::atomic<bool> nextSawCancel{true};
        pedal.submit([&](HidDeviceLink& link) { nextSawCancel = link.cancelled(); }, [] {}, Cut::Allowed);
        // Waiting until the first exchange has started makes the cancel hit it, not the queued
        // one.
        started.get_future().wait();
        pedal.cancelRunning();
        ASSERT_TRUE(pedal.finishAll(5s));
        EXPECT_EQ(sawCancel.load(), c.cutShort);
        EXPECT_FALSE(nextSawCancel.load());
    }
}

TEST(PedalThread, GoingAwayNeverWaitsLongForAStuckExchange)
{
    // The stuck exchange holds its own copy of the shared future, so it can still wait on it after
    // the PedalThread is gone.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::promise<void> started;
    std::atomic<int> completions{0};
    auto pedal = std::make_unique<PedalThread>(emptyBus(), nullptr);
    // A kernel call that ignores every cancel.
    pedal->submit(
        [&started, released](HidDeviceLink&) {
            started.set_value();
            released.wait();
        },
        [&] { ++completions; }, Cut::Never);
    started.get_future().wait();
    const auto before = std::chrono::steady_clock::now();
    pedal.reset();
    // Destruction may take at most kStopBound plus 700 ms of slack.
    EXPECT_LT(std::chrono::steady_clock::now() - before, PedalThread::kStopBound + 700ms);
    // The stuck worker is left running as one adopted thread.
    EXPECT_EQ(base::adoptedThreadCount(), 1u);
    release->set_value();
    // Releasing the wait lets the adopted thread end so it can be joined.
    EXPECT_TRUE(base::joinAdoptedThreads(5s));
    EXPECT_EQ(completions.load(), 0) << "no completion runs once the owner is gone";
}

} // namespace
