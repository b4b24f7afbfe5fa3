#include "tempolor/protocol/TransferThread.h"

#include "tempolor/common/Log.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/TransferOutManager.h"

namespace tempolor::protocol {

using midi::MIDIComms;

TransferThread::TransferThread(TransferOutManager* manager, QObject* parent) : QThread(parent), m_manager(manager) {}

void TransferThread::run()
{
    if (!m_manager || !m_manager->isConnected())
        return;
    int length = m_manager->nextPacket(m_packet);
    while (length != 0) {
        if (MIDIComms* comms = MIDIComms::instance())
            comms->sendSysEx(reinterpret_cast<const char*>(m_packet), length, false);
        length = m_manager->nextPacket(m_packet);
        if (length == 0)
            break;
        m_manager->updateProgress();
    }
    TLOG << "Buffer Transfer success";
}

} // namespace tempolor::protocol
