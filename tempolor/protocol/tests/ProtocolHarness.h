#pragma once
// Test rig: the host's protocol objects over an in-process transport, with
// the metronome simulator's device side (its own codec) behind it.
#include "sim/metronome/MetronomeDevice.h"
#include "tempolor/midi/LoopbackTransport.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/FileManager.h"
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
    static int argc = 1;
    static char name[] = "tempolor-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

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
        sent.emplace_back(reinterpret_cast<const uint8_t*>(b), reinterpret_cast<const uint8_t*>(b) + n);
    }
    std::vector<std::vector<uint8_t>> take()
    {
        std::lock_guard<std::mutex> l(lock);
        auto out = std::move(sent);
        sent.clear();
        return out;
    }
};

struct ProtocolRig {
    std::shared_ptr<midi::LoopbackTransport> loop = std::make_shared<midi::LoopbackTransport>();
    std::unique_ptr<metronome::MetronomeDevice> device;
    std::unique_ptr<LinuxMIDIComms> comms;
    std::unique_ptr<TransferInManager> in;
    std::unique_ptr<TransferOutManager> out;
    std::unique_ptr<FileManager> files;
    RecordingMessages messages;
    std::vector<int> progress;
    std::vector<int> outcomes;
    QString hardware, firmware;
    int bootMode = -1;
    bool tempoMapReceived = false;
    std::vector<uint8_t> receivedImage;
    std::vector<std::string> deviceLog;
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
        loop->setDevice([this](const std::vector<uint8_t>& m) { device->receive(m.data(), m.size()); });
        comms = std::make_unique<LinuxMIDIComms>(loop);
        in = std::make_unique<TransferInManager>();
        out = std::make_unique<TransferOutManager>();
        files = std::make_unique<FileManager>();
        out->setMessages(&messages);
        QObject::connect(in.get(), &TransferInManager::sigOnSysExCommandAck, out.get(),
                         &TransferOutManager::OnSigSysExCommandAck, Qt::QueuedConnection);
        QObject::connect(in.get(), &TransferInManager::sigOnSysExCommandNack, out.get(),
                         &TransferOutManager::OnSigSysExCommandNack, Qt::QueuedConnection);
        QObject::connect(
            in.get(), &TransferInManager::sigTempoMapReceived, out.get(),
            [this](TransferBuffer* b) {
                receivedImage = b->bytes();
                tempoMapReceived = true;
            },
            Qt::QueuedConnection);
        QObject::connect(
            out.get(), &TransferOutManager::setProgressValue, out.get(), [this](int v) { progress.push_back(v); },
            Qt::QueuedConnection);
        QObject::connect(out.get(), &TransferOutManager::sigTransferFinished, out.get(),
                         [this](int o) { outcomes.push_back(o); });
        QObject::connect(out.get(), &TransferOutManager::setHardwareVersionStr, out.get(),
                         [this](QString t) { hardware = t; });
        QObject::connect(out.get(), &TransferOutManager::setFirmwareVersionStr, out.get(),
                         [this](QString t) { firmware = t; });
        QObject::connect(out.get(), &TransferOutManager::sigTPLBootMode, out.get(), [this](bool b) { bootMode = b; });
        comms->connectByName(kDevicePortName, kDevicePortName);
    }

    ~ProtocolRig()
    {
        if (out)
            out->waitForPacketsSent();
        comms.reset();
        loop->waitIdle();
        loop->setDevice(nullptr);
        QCoreApplication::processEvents();
        files.reset();
        out.reset();
        in.reset();
        loop.reset();
        device.reset();
    }

    bool handshake()
    {
        out->sendConnect();
        return waitFor(
            [this] { return out->isConnected() && bootMode >= 0 && !firmware.isEmpty() && !hardware.isEmpty(); });
    }
    bool handshakeAndFetch()
    {
        return handshake() && (bootMode == 1 || waitFor([this] { return tempoMapReceived; }));
    }
};
