/*
 * Provides the Linux MIDI service on top of a MidiTransport. LinuxMIDIComms owns one output device
 * and one input device that share that transport, and it opens ports by index or by name, lists
 * ports, checks whether the device is present and sends system-exclusive messages. Received sysex
 * arrives on the transport's input thread through the nested Receiver into receive. receive passes
 * the bytes to the process-wide parser set by setSysExParser and queues the single 256-byte input
 * buffer again. On open, the input buffer is queued and the receiver attached before startInput.
 * On teardown, the ports listener is removed and the input closed before the devices are
 * destroyed.
 */
#include "tempolor/midi/MIDIComms.h"

#include "tempolor/common/Log.h"

#include <atomic>

namespace tempolor::midi {

namespace {
// Atomic because it is set from whichever thread installs the parser and read on the input thread
// for each received buffer. While it is null, received sysex is only logged.
std::atomic<SysExParser> g_parser{nullptr};

// A transport that has no ports, for machines with neither ALSA nor JACK.
class NoTransport : public midi::MidiTransport {
public:
    std::string apiName() const override { return "none"; }
    unsigned inputCount() override { return 0; }
    bool inputName(unsigned, std::string&) override { return false; }
    unsigned outputCount() override { return 0; }
    bool outputName(unsigned, std::string&) override { return false; }
    std::unique_ptr<midi::InputConnection> openInput(unsigned, midi::InputCallback) override
    {
        throw midi::TransportError("No MIDI system is available.");
    }
    std::unique_ptr<midi::OutputConnection> openOutput(unsigned) override
    {
        throw midi::TransportError("No MIDI system is available.");
    }
};
} // namespace

void setSysExParser(SysExParser parser)
{
    g_parser.store(parser);
}
SysExParser sysExParser()
{
    return g_parser.load();
}

LinuxMIDIComms::LinuxMIDIComms(std::shared_ptr<midi::MidiTransport> transport)
    : m_transport(transport ? std::move(transport) : midi::defaultTransport()), m_receiver(this)
{
    // When defaultTransport gives nothing, a portless transport takes its place, so m_transport is
    // never null afterwards. The device constructors below would throw on a null transport, and
    // every open on this one throws TransportError, which the open methods catch and log.
    if (!m_transport)
        m_transport = std::make_shared<NoTransport>();
    m_out = std::make_unique<midi::CMIDIOutDevice>(m_transport);
    m_in = std::make_unique<midi::CMIDIInDevice>(m_transport);
}

LinuxMIDIComms::~LinuxMIDIComms()
{
    // Closing the input port waits for a callback still running and ends
    // the deliveries; only then are the devices taken apart (the callback
    // reaches both through this service).
    setPortsChanged(nullptr);
    closeInput();
    m_in.reset();
    m_out.reset();
}

void LinuxMIDIComms::openInput(int index)
{
    try {
        // An open port is first stopped, which drops its queued buffers, and then closed, so the
        // new port starts with an empty buffer queue.
        if (m_in->portOpen()) {
            if (m_in->inputRunning())
                m_in->stopInput();
            m_in->closePort();
        }
        // A negative index or a refused port throws CMIDIInException here; the service then has no
        // input open and only logs.
        m_in->openPort(index);
    } catch (const std::exception& e) {
        TLOG << "MIDI input port " << index << " could not be opened: " << e.what();
        return;
    }
    if (m_in->portOpen()) {
        try {
            // The buffer and receiver must be in place before startInput: once recording, sysex is
            // dropped when no buffer is queued, and every message is dropped while no receiver is
            // attached.
            m_in->queueSysExBuffer(m_inputBuffer, sizeof m_inputBuffer);
            m_in->attachReceiver(&m_receiver);
            m_in->startInput();
        } catch (const std::exception& e) {
            TLOG << "MIDI input port " << index << " opened but not started: " << e.what();
        }
    }
}

void LinuxMIDIComms::openOutput(int index)
{
    try {
        if (m_out->portOpen())
            m_out->closePort();
        // A refused port does not throw from CMIDIOutDevice::openPort; it stays closed with
        // openError set, hence the check below.
        m_out->openPort(index);
    } catch (const std::exception& e) {
        TLOG << "MIDI output port " << index << " could not be opened: " << e.what();
        return;
    }
    if (!m_out->portOpen()) {
        TLOG << "MIDI output port " << index << " could not be opened: " << m_out->openError();
    }
}

void LinuxMIDIComms::closeInput()
{
    try {
        // Both calls do nothing on a port already stopped or closed, so this runs without checks,
        // including from the destructor.
        m_in->stopInput();
        m_in->closePort();
    } catch (const std::exception& e) {
        TLOG << "MIDI input port could not be closed: " << e.what();
    }
}

void LinuxMIDIComms::closeOutput()
{
    try {
        m_out->closePort();
    } catch (const std::exception& e) {
        TLOG << "MIDI output port could not be closed: " << e.what();
    }
}

void LinuxMIDIComms::sendSysEx(const char* bytes, int count, bool rethrow)
{
    if (!m_out->portOpen())
        return; // dropped without a log line
    try {
        // The bytes are copied; a count of zero or less makes an empty message, which sendLong
        // ignores.
        midi::CLongMsg message(bytes, count); // not shared between calls in flight
        message.sendTo(*m_out);
    } catch (const std::exception&) {
        TLOG << " >> sending SYSEX Msg FAILED! ";
        // Transport failures arrive as CMIDIOutException; with rethrow false the caller sees only
        // this log line.
        if (rethrow)
            throw;
    }
}

bool LinuxMIDIComms::isInputOpen()
{
    return m_in->portOpen();
}
bool LinuxMIDIComms::isOutputOpen()
{
    return m_out->portOpen();
}

void LinuxMIDIComms::listInputs(QStringList& list)
{
    list.clear();
    // Ports whose name cannot be read are skipped, so a list position can differ from the port
    // index: with port 0 unreadable, list entry 0 is port 1.
    const unsigned count = m_transport->inputCount(); // lists the ports once
    for (unsigned i = 0; i < count; ++i) {
        std::string name;
        if (m_transport->inputName(i, name))
            list.append(QString::fromStdString(name));
    }
}

void LinuxMIDIComms::listOutputs(QStringList& list)
{
    list.clear();
    const unsigned count = m_transport->outputCount(); // lists the ports once
    for (unsigned i = 0; i < count; ++i) {
        std::string name;
        if (m_transport->outputName(i, name))
            list.append(QString::fromStdString(name));
    }
}

void LinuxMIDIComms::connectByName(QString inputName, QString outputName)
{
    if (!isInputOpen()) {
        const QByteArray wanted = inputName.toUtf8();
        const unsigned count = m_transport->inputCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name;
            // Names are compared as exact UTF-8 bytes, and the first matching port is opened; a
            // direction already open is left as it is.
            if (m_transport->inputName(i, name) && QByteArray::fromStdString(name) == wanted) {
                openInput(static_cast<int>(i));
                break;
            }
        }
    }
    if (!isOutputOpen()) {
        const QByteArray wanted = outputName.toUtf8();
        const unsigned count = m_transport->outputCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name;
            if (m_transport->outputName(i, name) && QByteArray::fromStdString(name) == wanted) {
                openOutput(static_cast<int>(i));
                break;
            }
        }
    }
}

bool LinuxMIDIComms::isDevicePresent()
{
    // Without the name check, presence cannot be learned, so the device is reported as present.
    if (!m_nameCheck)
        return true;
    const unsigned count = m_transport->inputCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name;
        // Only the inputs are searched, for an exact match on the device's port name.
        if (m_transport->inputName(i, name) && name == kDevicePortName)
            return true;
    }
    return false;
}

void LinuxMIDIComms::setPortsChanged(std::function<void()> changed)
{
    // Zero means no listener; the previous one is removed first, so at most one listener from this
    // service is registered, and a null function only clears it.
    if (m_portsListener != 0)
        m_transport->removePortsListener(m_portsListener);
    m_portsListener = changed ? m_transport->addPortsListener(std::move(changed)) : 0;
}

bool LinuxMIDIComms::canPoll()
{
    return m_nameCheck;
}

void LinuxMIDIComms::receive(char* bytes, midi::DWORD count, midi::DWORD)
{
    TLOG << " << receive " << static_cast<unsigned>(count);
    if (base::traceEnabled()) {
        QString hex;
        hex.reserve(static_cast<qsizetype>(count) * 3);
        for (midi::DWORD i = 0; i < count; ++i)
            hex += QString::asprintf("%.2x ", static_cast<unsigned char>(bytes[i]));
        TLOG << hex;
    }
    // An empty buffer is traced but never reaches the parser.
    if (count == 0)
        return;
    if (SysExParser parser = g_parser.load())
        parser(reinterpret_cast<const unsigned char*>(bytes), count);
    // A buffer leaves the queue once filled, so the one buffer is queued again here. This runs
    // inside the device's delivery loop, so a 300-byte sysex arrives as 256 bytes and then 44.
    if (m_in->portOpen()) {
        try {
            m_in->queueSysExBuffer(m_inputBuffer, sizeof m_inputBuffer);
        } catch (const std::exception& e) {
            TLOG << "MIDI input buffer could not be queued again: " << e.what();
        }
    }
}

void LinuxMIDIComms::Receiver::onSysExData(char* bytes, midi::DWORD recorded, midi::DWORD timeStamp)
{
    m_owner->receive(bytes, recorded, timeStamp);
}

void LinuxMIDIComms::Receiver::onSysExError(char*, midi::DWORD, midi::DWORD)
{
    // The error is only logged; its bytes reach neither the parser nor the buffer queue.
    TLOG << "SYSEX ERROR!!!";
}

} // namespace tempolor::midi
