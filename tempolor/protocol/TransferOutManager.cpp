#include "tempolor/protocol/TransferOutManager.h"

#include "base/ThreadHandoff.h"
#include "tempolor/common/Log.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/SysEx.h"
#include "tempolor/protocol/TransferMessages.h"
#include "tempolor/protocol/TransferThread.h"

#include <QCoreApplication>
#include <algorithm>
#include <memory>

namespace tempolor::protocol {

using midi::MIDIComms;

namespace {
const char* const kTitle = "Vireloscan HD";
}

bool firmwareReadsVersion2Maps(const QString& versionText)
{
    return QString(versionText).remove(QLatin1Char('.')).toInt() > kLastFirmwareWithoutVersion2Maps;
}

TransferOutManager::TransferOutManager(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    // A coarse timer may end the page's wait up to 5 % early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kPageTimeoutMs);
    connect(&m_timer, &QTimer::timeout, this, &TransferOutManager::OnTimeout);
    connect(this, &TransferOutManager::progressComputed, this, &TransferOutManager::showProgress, Qt::QueuedConnection);
    m_thread = std::make_unique<TransferThread>(this);
}

TransferOutManager::~TransferOutManager()
{
    // The thread is never terminated in the middle of a send: it stops after
    // its current packet, and a send that does not return is not waited for
    // (see TransferThread).
    m_thread.reset();
}

void TransferOutManager::setComms(std::weak_ptr<midi::MIDIComms> comms)
{
    std::lock_guard<std::mutex> lock(m_commsLock);
    m_commsGiven = true;
    m_comms = std::move(comms);
}

std::shared_ptr<midi::MIDIComms> TransferOutManager::sendingComms() const
{
    {
        std::lock_guard<std::mutex> lock(m_commsLock);
        if (m_commsGiven)
            return m_comms.lock();
    }
    // Not owned: whoever made the instance keeps it.
    return std::shared_ptr<MIDIComms>(std::shared_ptr<MIDIComms>(), MIDIComms::instance());
}

void TransferOutManager::sendBytes(const uint8_t* bytes, size_t n)
{
    if (const auto comms = sendingComms())
        comms->sendSysEx(reinterpret_cast<const char*>(bytes), static_cast<int>(n), false);
}

void TransferOutManager::sendCommandVia(midi::MIDIComms& comms, uint8_t id)
{
    const auto bytes = protocol::plainCommand(id);
    comms.sendSysEx(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), false);
}

void TransferOutManager::sendCommand(uint8_t id)
{
    if (const auto comms = sendingComms())
        sendCommandVia(*comms, id);
}

void TransferOutManager::sendConnect()
{
    connectSentElsewhere();
    sendCommand(protocol::CMD_CONNECT);
}

void TransferOutManager::connectSentElsewhere()
{
    m_connected = false;
    emit sigTPLConnected(false);
}

void TransferOutManager::sendClearTempoMaps()
{
    sendCommand(protocol::CMD_CLEAR_TEMPO_MAPS);
}

void TransferOutManager::information(const QString& text)
{
    TLOG << "message box: " << text;
    if (m_messages)
        m_messages->information(QString::fromLatin1(kTitle), text);
}

QString TransferOutManager::versionText(const TransferBuffer& b)
{
    return QStringLiteral("%1.%2%3.%4%5")
        .arg(static_cast<int>(b.at(5)), 1, 10, QLatin1Char(' '))
        .arg(static_cast<int>(b.at(6)), 1, 10, QLatin1Char(' '))
        .arg(static_cast<int>(b.at(7)), 1, 10, QLatin1Char(' '))
        .arg(static_cast<int>(b.at(8)), 1, 10, QLatin1Char(' '))
        .arg(static_cast<int>(b.at(9)), 1, 10, QLatin1Char(' '));
}

void TransferOutManager::OnSigSysExCommandAck(TransferBuffer* raw)
{
    base::takeOver(raw);
    std::unique_ptr<TransferBuffer> buffer(raw); // the slot owns it
    if (!buffer || buffer->size() == 0)
        return;
    FileManager* files = FileManager::instance();
    switch (buffer->at(0)) {
    case protocol::CMD_REQUEST_NEXT_PAGE:
        m_timer.stop();
        TLOG << "Received : CMD_REQUEST_NEXT_PAGE";
        if (files) {
            const bool sending = files->isSending();
            files->advancePage();
            // A device that asks for a page past the end of the source gets
            // none; the page time-out then ends the transfer as failed rather
            // than leaving it (and its progress dialog) open for ever.
            if (!files->sendCurrentPage() && sending)
                m_timer.start();
        }
        break;
    case protocol::CMD_FIRMWARE_TRANSFER_COMPLETE: {
        m_timer.stop();
        showProgress(100);
        TLOG << "Received : CMD_FIRMWARE_TRANSFER_COMPLETE ";
        information(m_mode == MODE_FIRMWARE
                        ? QCoreApplication::translate("TransferOutManager", "TPL firmware update successful")
                        : QCoreApplication::translate("TransferOutManager", "Tempo Map transfer successful"));
        bool hasSource = false;
        if (files) {
            files->finish(true);
            hasSource = files->hasSource();
        }
        emit sigFirmwareUpdateComplete(hasSource);
        emit sigTransferFinished(TransferSucceeded);
        break;
    }
    case protocol::CMD_HARDWARE_VERSION:
    case protocol::CMD_FIRMWARE_VERSION: {
        if (buffer->size() < 10)
            return; // too short: dropped
        const QString text = versionText(*buffer);
        if (buffer->at(0) == protocol::CMD_HARDWARE_VERSION) {
            TLOG << "Received : HARDWARE VERSION: " << text;
            emit setHardwareVersionStr(text);
        } else {
            TLOG << "Received : FIRMWARE VERSION: " << text;
            emit setFirmwareVersionStr(text);
        }
        break;
    }
    case protocol::CMD_CONFIRM_CONNECTED:
        sendCommand(protocol::CMD_REQUEST_BOOTMODE);
        sendCommand(protocol::CMD_REQUEST_FIRMWARE_VERSION);
        sendCommand(protocol::CMD_REQUEST_HARDWARE_VERSION);
        TLOG << "Received : CMD_CONFIRM_CONNECTED";
        m_connected = true;
        emit sigTPLConnected(true);
        break;
    case protocol::CMD_CONFIRM_BOOTMODE: {
        if (buffer->size() < 2)
            return;
        TLOG << "Received : CMD_CONFIRM_BOOTMODE";
        const bool boot = buffer->at(1) != 0;
        emit sigTPLBootMode(boot);
        if (!boot)
            sendCommand(protocol::CMD_REQUEST_TEMPO_MAPS);
        break;
    }
    default:
        break;
    }
}

void TransferOutManager::OnSigSysExCommandNack(TransferBuffer* raw)
{
    base::takeOver(raw);
    std::unique_ptr<TransferBuffer> buffer(raw);
    if (!buffer || buffer->size() == 0)
        return;
    FileManager* files = FileManager::instance();
    switch (buffer->at(0)) {
    case protocol::CMD_REQUEST_NEXT_PAGE:
        m_timer.stop();
        TLOG << "Received next page request NACK";
        if (files)
            files->resendPage();
        break;
    case protocol::CMD_FIRMWARE_TRANSFER_COMPLETE:
        m_timer.stop();
        information(QCoreApplication::translate("TransferOutManager", "TPL firmware update failed"));
        if (files)
            files->finish(false);
        emit sigTransferFinished(TransferRejected);
        break;
    default:
        // Not an answer to a page: the transfer goes on, and the page
        // time-out still ends it if the device says nothing more.
        TLOG << "Received negative acknowledgement of command " << static_cast<unsigned>(buffer->at(0));
        break;
    }
}

void TransferOutManager::OnIncomingTimeout()
{
    information(QCoreApplication::translate("TransferOutManager", "TPL transfer timed out"));
}

void TransferOutManager::OnTimeout()
{
    m_pendingPage.clear(); // a page still waiting for a stuck run never goes
    if (FileManager* files = FileManager::instance())
        files->finish(false);
    showProgress(100);
    information(QCoreApplication::translate("TransferOutManager", "TPL transfer timed out"));
    emit sigTransferFinished(TransferTimedOut);
}

void TransferOutManager::startTransfer(unsigned totalSize, int mode)
{
    // The previous transfer's thread may still be sending (Sync pressed
    // again): it stops after its current packet, before the counters start
    // over.
    stopSending(kStopWaitMs);
    m_totalSize = totalSize;
    m_mode = mode;
    m_bytesSent = 0;
    m_lastProgress = 0;
    m_shownProgress = 0;
    emit startProgress(QCoreApplication::translate("TransferOutManager", "Data transfer in progress"));
}

void TransferOutManager::sendPageHeader(unsigned short page, unsigned short lastPage, unsigned crc)
{
    TLOG << "Next page header ID: " << page << " total pages: " << lastPage << " CRC: " << crc;
    const uint8_t id =
        m_mode == MODE_FIRMWARE ? protocol::CMD_FIRMWARE_PAGE_HEADER : protocol::CMD_TEMPO_MAP_PAGE_HEADER;
    const auto header = protocol::pageHeader(id, page, lastPage, crc);
    sendBytes(header.data(), header.size());
}

bool TransferOutManager::waitForPacketsSent(int ms)
{
    if (m_thread->wait(ms))
        return true;
    TLOG << "the transfer thread is still sending after " << ms << " ms";
    return false;
}

bool TransferOutManager::stopSending(int ms)
{
    m_thread->requestStop();
    m_pendingPage.clear();
    return waitForPacketsSent(ms);
}

void TransferOutManager::sendPage(const unsigned char* bytes, unsigned short count)
{
    if (!bytes || count == 0)
        return;
    // The previous page's thread may still be returning from its last send
    // when the device's answer arrives: this page goes out as soon as it has
    // ended. The wait for the device's answer starts now.
    m_pendingPage.assign(bytes, bytes + count);
    m_timer.start();
    startPendingPage();
}

void TransferOutManager::onPacketsSent()
{
    startPendingPage();
}

void TransferOutManager::startPendingPage()
{
    if (m_pendingPage.empty() || m_thread->isRunning())
        return; // the run's end calls again
    m_packetIndex = 0;
    m_packetCommand = m_mode == MODE_FIRMWARE ? protocol::CMD_FIRMWARE_PACKET : protocol::CMD_TEMPO_MAP_PACKET;
    m_packetBuffer.clearAndReserve(m_pendingPage.size());
    m_packetBuffer.append(m_pendingPage.data(), m_pendingPage.size());
    m_pendingPage.clear();
    TLOG << "Next Firmware page prepared: " << static_cast<unsigned long>(m_packetBuffer.size());
    m_thread->start();
}

int TransferOutManager::nextPacket(unsigned char* out)
{
    if (m_packetBuffer.exhausted())
        return 0;
    if (m_packetBuffer.remaining() <= protocol::kPacketPayload)
        m_packetIndex = protocol::kLastPacket;
    int n = 0;
    for (uint8_t b : {uint8_t(0xF0), uint8_t(0x00), uint8_t(0x40), uint8_t(0x70), uint8_t(0x01), m_packetKind})
        out[n++] = b;
    out[n++] = 0; // length placeholder
    out[n++] = m_packetCommand;
    protocol::put14(&out[n], m_packetIndex);
    n += 2;
    out[n++] = 0;
    out[n++] = 0;
    for (int g = 0; g < 7; ++g) {
        uint8_t data[4];
        size_t got = 0;
        while (got < 4 && !m_packetBuffer.exhausted())
            data[got++] = m_packetBuffer.readNext();
        if (got == 0)
            break;
        n += static_cast<int>(protocol::putGroup(&out[n], data, got));
    }
    out[6] = static_cast<uint8_t>(n - 12);
    out[n++] = protocol::kEnd;
    m_bytesSent += protocol::kPacketPayload;
    ++m_packetIndex;
    return n;
}

void TransferOutManager::updateProgress()
{
    if (m_totalSize == 0)
        return;
    // Resent pages count again, so the ratio can pass 100 before the device
    // has answered the last page: the value stays below 100 (which closes
    // the window's progress dialog) and never goes back.
    const double p = static_cast<double>(m_bytesSent.load()) / static_cast<double>(m_totalSize) * 100.0;
    const int value = std::max(std::min(static_cast<int>(p), 99), m_lastProgress.load());
    m_lastProgress = value;
    // Runs on the transfer thread: the value is shown from this object's own
    // thread, where a value that arrives after the final 100 is dropped.
    emit progressComputed(value);
}

void TransferOutManager::showProgress(int value)
{
    if (value < m_shownProgress || (m_shownProgress == 100 && value != 100))
        return;
    m_shownProgress = value;
    emit setProgressValue(value);
}

} // namespace tempolor::protocol
