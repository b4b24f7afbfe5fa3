// The window while the metronome is missing or its MIDI system stops
// taking messages: the device poll never waits for the MIDI system on the
// window's thread, a tick while one is still under way adds nothing, and a
// stuck send keeps one MIDI service at most.
#include "tempolor/protocol/FileManager.h"
#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/ui/tests/GuiTestSupport.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Opens the device's ports only when the test lets it, as a MIDI system
// that takes its time (a JACK server that makes clients slowly).
struct SlowOpen {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    bool onWindowThread = false;
    bool timedOut = false;
    std::atomic<int> made{0};
    std::atomic<int> alive{0};

    void pass()
    {
        std::unique_lock<std::mutex> l(lock);
        ++entered;
        onWindowThread = onWindowThread || QThread::currentThread() == qApp->thread();
        // Bounded, so that a window that waits here fails instead of hanging.
        if (!changed.wait_for(l, LoopbackTransport::kHoldLimit, [this] { return open; }))
            timedOut = true;
    }
    void let()
    {
        std::lock_guard<std::mutex> l(lock);
        open = true;
        changed.notify_all();
    }
    int enteredCount()
    {
        std::lock_guard<std::mutex> l(lock);
        return entered;
    }
};

struct SlowComms : FakeComms {
    explicit SlowComms(SlowOpen& slow) : m_slow(slow)
    {
        ++m_slow.made;
        ++m_slow.alive;
        poll = true;
    }
    ~SlowComms() override { --m_slow.alive; }
    void connectByName(QString in, QString out) override
    {
        m_slow.pass();
        FakeComms::connectByName(in, out);
    }
    SlowOpen& m_slow;
};

// The real MIDI service over the in-process transport, counted.
std::atomic<int> g_servicesAlive{0};
struct CountedComms : LinuxMIDIComms {
    using LinuxMIDIComms::LinuxMIDIComms;
    CountedComms(std::shared_ptr<MidiTransport> t) : LinuxMIDIComms(std::move(t)) { ++g_servicesAlive; }
    ~CountedComms() override { --g_servicesAlive; }
};

TempoMapImage* smallImage()
{
    std::array<TempoSlot, 9> rows;
    std::vector<TempoMapItem> items(200, TempoMapItem::make(4, 2, 1, 12000));
    rows[0].setItems(items);
    std::array<const TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &rows[i];
    auto* image = new TempoMapImage;
    image->encode(p);
    image->writeToTemporaryFile();
    return image;
}

bool isTempoMapPacket(const std::vector<uint8_t>& m)
{
    return m.size() > 7 && m[5] == 0x02 && m[7] == 0x19;
}

} // namespace

class ReconnectTests : public QObject {
    Q_OBJECT
private slots:
    void openingPortsNeverHoldsTheWindowThread()
    {
        SlowOpen slow;
        FakeDialogs dialogs;
        auto window =
            std::make_unique<PulsaronSync>(nullptr, &dialogs, [&] { return std::make_unique<SlowComms>(slow); });
        QSignalSpy opened(window.get(), &PulsaronSync::midiOpened);
        window->show();
        // The window keeps handling its events while the ports open.
        QVERIFY(waitUntil([&] { return slow.enteredCount() == 1; }, 15000));
        QVERIFY2(!slow.onWindowThread, "the ports were opened on the window's thread");
        QVERIFY(!slow.timedOut);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(window->infoText(), QStringLiteral("Vireloscan HD MIDI ports are not connected"));

        slow.let();
        QVERIFY(opened.wait(5000));
        QVERIFY(window->pollTimer() != nullptr);
        QCOMPARE(slow.made.load(), 1);
    }

    void aTickWhileTheLastOneWaitsAddsNothing()
    {
        SlowOpen slow;
        slow.let(); // the first opening goes through
        FakeDialogs dialogs;
        auto window =
            std::make_unique<PulsaronSync>(nullptr, &dialogs, [&] { return std::make_unique<SlowComms>(slow); });
        QVERIFY(showAndOpenMidi(*window));
        {
            std::lock_guard<std::mutex> l(slow.lock);
            slow.open = false; // from now on the MIDI system keeps each opening
        }
        window->OnTimer(); // not connected: the service is made anew
        QVERIFY(waitUntil([&] { return slow.enteredCount() == 2; }));
        for (int tick = 0; tick < 5; ++tick)
            window->OnTimer(); // returns while the opening still waits
        QVERIFY(!slow.onWindowThread);
        QCOMPARE(slow.made.load(), 2);
        QVERIFY(slow.alive.load() <= 1); // the replaced one is closed, no pile of waiting services

        slow.let();
        QVERIFY(waitUntil([&] { return !window->serviceBusy(); }));
        QCOMPARE(slow.alive.load(), 1);
        QVERIFY(!slow.timedOut);
    }

    void deviceGoneWhileAPacketIsStuck()
    {
        auto loop = std::make_shared<LoopbackTransport>();
        metronome::MetronomeDevice device({}, [&](std::vector<uint8_t> b) { loop->deviceSend(std::move(b)); });
        loop->setDevice([&](const std::vector<uint8_t>& m) { device.receive(m.data(), m.size()); });
        FakeDialogs dialogs;
        auto window =
            std::make_unique<PulsaronSync>(nullptr, &dialogs, [&] { return std::make_unique<CountedComms>(loop); });
        window->show();
        QVERIFY(waitUntil([&] { return window->isConnected() && window->tabs()->count() == 1; }));

        // A tempo-map page goes out and its first packet stays in the MIDI
        // system, holding the service's send lock.
        loop->holdSends(isTempoMapPacket);
        QVERIFY(FileManager::instance()->sendTempoMapImage(smallImage()));
        QVERIFY(waitUntil([&] { return loop->sendsHeld() == 1; }));

        // The device goes: the poll notices it without waiting for the send.
        loop->setPresent(false);
        window->OnTimer();
        QVERIFY(waitUntil([&] { return !window->isConnected(); }));
        QVERIFY2(!loop->holdTimedOut(), "the window waited for the stuck send");
        QCOMPARE(window->infoText(), QStringLiteral("Vireloscan HD MIDI ports are not connected"));
        QCOMPARE(window->tabs()->count(), 0);

        // Ticks while it is still stuck: one service for the stuck send, one current.
        for (int tick = 0; tick < 3; ++tick) {
            QVERIFY(waitUntil([&] { return !window->serviceBusy(); }));
            window->OnTimer();
            QVERIFY(waitUntil([&] { return !window->serviceBusy(); }));
            QVERIFY2(g_servicesAlive.load() <= 2, qPrintable(QString::number(g_servicesAlive.load())));
        }
        QVERIFY(!loop->holdTimedOut());
        QCOMPARE(loop->sendsHeld(), 1);

        // The device comes back while the old send is still stuck.
        loop->setPresent(true);
        window->OnTimer();
        QVERIFY(waitUntil([&] { return window->isConnected() && window->tabs()->count() == 1; }));

        // Once the send returns, its service goes with it.
        loop->releaseSends();
        QVERIFY(waitUntil([&] { return g_servicesAlive.load() == 1; }));
        window.reset();
        QCOMPARE(g_servicesAlive.load(), 0);
        loop->waitIdle();
        loop->setDevice(nullptr);
    }
};

TEMPOLOR_GUI_TEST_MAIN(ReconnectTests)
#include "ReconnectTests.moc"
