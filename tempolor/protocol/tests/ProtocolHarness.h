/*
 * Runs the host's protocol stack against the simulated metronome over an in-process loopback, with
 * no MIDI system involved. ProtocolRig sends the device's output into the loop as device-side
 * traffic and hands the host's sends to device->receive. It opens comms through a factory that
 * builds a LinuxMIDIComms over that loop, and it copies the outbound manager's signals into plain
 * fields. Tests call handshake or handshakeAndFetch, which poll with waitFor while pumping Qt
 * events, and then check those fields.
 */
#pragma once
// Test rig: the host's protocol objects over an in-process transport, with
// the metronome simulator's device side (its own codec) behind it.
#include "sim/metronome/MetronomeDevice.h"
#include "tempolor/midi/LoopbackTransport.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/ProtocolStack.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferMessages.h"
#include "tempolor/protocol/TransferOutManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;

inline QCoreApplication* testApp()
{
    // argc and argv are static because QCoreApplication keeps references to them for as long as it
    // lives; an application that already exists is reused rather than created twice.
    static int argc = 1;
    static char name[] = "tempolor-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

// Each turn pumps events for up to 5 ms, so queued handlers can run before the condition is
// tested; it gives up only after more than ms milliseconds have passed.
inline bool waitFor(const std::function<bool()>& condition, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (condition())
            return true;
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(1);
    }
}

struct RecordingMessages : TransferMessages {
    QStringList texts;
    void information(const QString& title, const QString& text) override
    {
        // Every message box must carry this title; the bodies are kept in arrival order for
        // whole-list comparison.
        EXPECT_EQ(title, QStringLiteral("Vireloscan HD"));
        texts << text;
    }
};

// A MIDIComms that only records what is sent.
struct CaptureComms : MIDIComms {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> sent;
    void sendSysEx(const char* b, int n, bool) override
    {
        std::lock_guard<std::mutex> l(lock);
        // Copies the n bytes so the caller's buffer may be reused at once; the bool argument is
        // ignored.
        sent.emplace_back(reinterpret_cast<const uint8_t*>(b), reinterpret_cast<const uint8_t*>(b) + n);
    }
    std::vector<std::vector<uint8_t>> take()
    {
        std::lock_guard<std::mutex> l(lock);
        auto out = std::move(sent);
        // Clearing after the move leaves the list definitely empty for the next recording.
        sent.clear();
        return out;
    }
};

struct ProtocolRig {
    std::shared_ptr<midi::LoopbackTransport> loop = std::make_shared<midi::LoopbackTransport>();
    std::unique_ptr<metronome::MetronomeDevice> device;
    RecordingMessages messages;
    std::unique_ptr<ProtocolStack> stack;
    // The stack's objects.
    MIDIComms* comms = nullptr;
    TransferInManager* in = nullptr;
    TransferOutManager* out = nullptr;
    FileManager* files = nullptr;
    std::vector<int> progress;
    std::vector<int> outcomes;
    QString hardware, firmware;
    // -1 means no boot-mode signal has arrived yet; handshake waits for it to become 0 or 1.
    int bootMode = -1;
    bool tempoMapReceived = false;
    std::vector<uint8_t> receivedImage;
    std::vector<std::string> deviceLog;
    // Guards deviceLog against the device's log callback.
    std::mutex logLock;

    explicit ProtocolRig(metronome::Options options = {})
    {
        testApp();
        device = std::make_unique<metronome::MetronomeDevice>(
            std::move(options), [this](std::vector<uint8_t> b) { loop->deviceSend(std::move(b)); });
        device->setLog([this](const std::string& l) {
            std::lock_guard<std::mutex> g(logLock);
            deviceLog.push_back(l);
        });
        // The device was created just above, so host sends can be delivered to it.
        loop->setDevice([this](const std::vector<uint8_t>& m) { device->receive(m.data(), m.size()); });
        stack = std::make_unique<ProtocolStack>(&messages, [this] { return std::make_unique<LinuxMIDIComms>(loop); });
        comms = &stack->openComms();
        in = &stack->in();
        out = &stack->out();
        files = &stack->files();
        // Queued on out's context, so receivedImage and tempoMapReceived change only while events
        // are processed, for example inside waitFor.
        QObject::connect(
            in, &TransferInManager::sigTempoMapReceived, out,
            [this](const std::vector<uint8_t>& image) {
                receivedImage = image;
                tempoMapReceived = true;
            },
            Qt::QueuedConnection);
        // Progress is shown from the manager's own thread: recorded as it is
        // emitted, before the transfer's outcome.
        QObject::connect(out, &TransferOutManager::setProgressValue, out, [this](int v) { progress.push_back(v); });
        QObject::connect(out, &TransferOutManager::sigTransferFinished, out, [this](int o) { outcomes.push_back(o); });
        QObject::connect(out, &TransferOutManager::setHardwareVersionStr, out, [this](QString t) { hardware = t; });
        QObject::connect(out, &TransferOutManager::setFirmwareVersionStr, out, [this](QString t) { firmware = t; });
        QObject::connect(out, &TransferOutManager::sigTPLBootMode, out, [this](bool b) { bootMode = b; });
        stack->connectByName();
    }

    ~ProtocolRig()
    {
        // Closes comms and drains the loop, then detaches the device so no late message reaches it
        // during teardown. The stack goes before the loop and the device it uses.
        stack->closeComms();
        loop->waitIdle();
        loop->setDevice(nullptr);
        QCoreApplication::processEvents();
        stack.reset();
        loop.reset();
        device.reset();
    }

    bool handshake()
    {
        // Completes only when all four pieces of the device's answer are present: the connected
        // state, the boot mode, the firmware version and the hardware version.
        out->sendConnect();
        return waitFor(
            [this] { return out->isConnected() && bootMode >= 0 && !firmware.isEmpty() && !hardware.isEmpty(); });
    }
    bool handshakeAndFetch()
    {
        // In boot mode (bootMode 1) no tempo map is fetched, so only the handshake is awaited.
        return handshake() && (bootMode == 1 || waitFor([this] { return tempoMapReceived; }));
    }
};
