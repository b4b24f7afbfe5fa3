#include "tempolor/protocol/ProtocolStack.h"

#include "tempolor/common/Log.h"
#include "tempolor/protocol/TransferMessages.h"

namespace tempolor::protocol {

ProtocolStack::ProtocolStack(TransferMessages* messages, CommsFactory makeComms)
    : m_makeComms(makeComms ? std::move(makeComms)
                            : CommsFactory([] { return std::make_unique<midi::LinuxMIDIComms>(); })),
      m_in(std::make_unique<TransferInManager>()), m_out(std::make_unique<TransferOutManager>()),
      m_files(std::make_unique<FileManager>())
{
    m_out->setMessages(messages);
    QObject::connect(m_in.get(), &TransferInManager::sigOnSysExCommandAck, m_out.get(),
                     &TransferOutManager::OnSigSysExCommandAck, Qt::QueuedConnection);
    QObject::connect(m_in.get(), &TransferInManager::sigOnSysExCommandNack, m_out.get(),
                     &TransferOutManager::OnSigSysExCommandNack, Qt::QueuedConnection);
    QObject::connect(m_in.get(), &TransferInManager::sigIncomingTimedOut, m_out.get(),
                     &TransferOutManager::OnIncomingTimeout);
}

ProtocolStack::~ProtocolStack()
{
    // The transfer thread and the MIDI input thread reach the service and
    // the protocol objects: the service goes first, once no page is being
    // sent, so that no callback runs into what is destroyed next.
    closeComms();
    m_files.reset();
    // Closing has waited for a stuck send already: it is left to return on
    // its own, with the services it may still be using.
    if (!m_retired.empty())
        m_out->abandonStuckSend(std::make_shared<decltype(m_retired)>(std::move(m_retired)));
    m_out.reset();
    m_in.reset();
}

midi::MIDIComms& ProtocolStack::openComms()
{
    if (!m_comms)
        m_comms = m_makeComms();
    return *m_comms;
}

void ProtocolStack::closeComms()
{
    if (!m_out->stopSending()) {
        TLOG << "the MIDI service is kept until the transfer thread returns from its send";
        if (m_comms) {
            m_comms->closeInput(); // nothing more is received through it
            m_retired.push_back(std::move(m_comms));
        }
        return;
    }
    m_retired.clear();
    m_comms.reset();
}

bool ProtocolStack::connectByName()
{
    const QString name = QString::fromLatin1(midi::kDevicePortName);
    openComms().connectByName(name, name);
    return portsOpen();
}

bool ProtocolStack::portsOpen() const
{
    return m_comms && m_comms->isInputOpen() && m_comms->isOutputOpen();
}

} // namespace tempolor::protocol
