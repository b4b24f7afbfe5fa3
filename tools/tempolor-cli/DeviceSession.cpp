/*
 * Wraps one ProtocolStack for a command-line session. The stack's factory builds a
 * CountingMIDIComms, whose raw pointer is kept for direct sends and for the counters. The
 * constructor opens the comms and copies the transfer managers' signals into public fields.
 * Callers call open(), then handshake(), then wait on those fields with runUntil, a nested event
 * loop that checks a predicate every millisecond until it holds or a deadline passes. roundTrip
 * and commandRoundTripMs use the firmware-version request as a probe.
 */
#include "tools/tempolor-cli/DeviceSession.h"

#include "tempolor/protocol/SysEx.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

void CountingMIDIComms::sendSysEx(const char* bytes, int count, bool rethrow)
{
    // Only the length and the bytes at positions 5 and 7 are looked at: a 22-byte message with
    // 0x03 or 0x18 at 7 counts as a page header, and a message longer than 13 bytes with 0x02 at 5
    // and 0x01 or 0x19 at 7 counts as a packet.
    if (count == 22 && (bytes[7] == 0x03 || bytes[7] == 0x18))
        ++pageHeaders;
    else if (count > 13 && bytes[5] == 0x02 && (bytes[7] == 0x01 || bytes[7] == 0x19))
        ++packets;
    LinuxMIDIComms::sendSysEx(bytes, count, rethrow);
}

DeviceSession::DeviceSession()
    : m_stack(this, [this] {
          auto comms = std::make_unique<CountingMIDIComms>();
          m_comms = comms.get();
          return comms;
      })
{
    m_stack.openComms();
    connect(
        in(), &TransferInManager::sigTempoMapReceived, this,
        [this](const std::vector<uint8_t>& image) {
            // The connection is queued, so the image and the flag change only while an event loop
            // runs, such as the one in runUntil.
            tempoMaps = image;
            tempoMapsReceived = true;
        },
        Qt::QueuedConnection);
    connect(out(), &TransferOutManager::setHardwareVersionStr, this, [this](QString t) { hardware = t; });
    connect(out(), &TransferOutManager::setFirmwareVersionStr, this, [this](QString t) { firmware = t; });
    connect(out(), &TransferOutManager::sigTPLBootMode, this, [this](bool b) { bootMode = b ? 1 : 0; });
    connect(out(), &TransferOutManager::sigTPLConnected, this, [this](bool b) { connected = b; });
    connect(out(), &TransferOutManager::sigTransferFinished, this, [this](int o) { outcome = o; });
}

DeviceSession::~DeviceSession() = default;

bool DeviceSession::open()
{
    return m_stack.connectByName();
}

bool DeviceSession::runUntil(const std::function<bool()>& done, int timeoutMs)
{
    // A predicate that is already true returns at once, without starting a loop.
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(timeoutMs);
    loop.exec();
    return done();
}

bool DeviceSession::handshake(int timeoutMs)
{
    // As the window's port check does, start over with CMD_CONNECT when the
    // device has not answered everything for a while (a message can be lost
    // while a new MIDI connection settles); every confirmation asks again
    // for the mode and the versions.
    const auto done = [this] { return connected && bootMode >= 0 && !hardware.isEmpty() && !firmware.isEmpty(); };
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < timeoutMs) {
        // Each attempt waits at most 1000 ms or whatever is left of timeoutMs; with the default
        // 3000 ms that allows about three CMD_CONNECT sends.
        out()->sendConnect();
        if (runUntil(done, static_cast<int>(std::min<qint64>(1000, timeoutMs - total.elapsed()))))
            return true;
    }
    return false;
}

bool DeviceSession::waitForTempoMaps(int timeoutMs)
{
    return runUntil([this] { return tempoMapsReceived; }, timeoutMs);
}

void DeviceSession::information(const QString&, const QString& text)
{
    boxes << text;
}

bool DeviceSession::roundTrip(int timeoutMs)
{
    bool answered = false;
    auto c =
        connect(out(), &TransferOutManager::setFirmwareVersionStr, this, [&answered](QString) { answered = true; });
    const auto ask = protocol::plainCommand(protocol::CMD_REQUEST_FIRMWARE_VERSION);
    m_comms->sendSysEx(reinterpret_cast<const char*>(ask.data()), static_cast<int>(ask.size()), false);
    // the reply reaches this thread through a queued connection
    const bool ok = runUntil([&answered] { return answered; }, timeoutMs);
    // Disconnecting removes the lambda that refers to the local answered before it goes out of
    // scope.
    disconnect(c);
    return ok;
}

double DeviceSession::commandRoundTripMs(int n)
{
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        const bool ok = roundTrip();
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (ok)
            times.push_back(ms);
    }
    if (times.empty())
        return -1;
    std::sort(times.begin(), times.end());
    // Upper median of the answered requests: with 9 answers it is the fifth smallest; with 4
    // answers it is the third.
    return times[times.size() / 2];
}
