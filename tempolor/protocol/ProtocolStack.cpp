/*
 * Builds the parser, sender and file source, and queues the parser's acknowledgements to the
 * sender. The MIDI service is kept as a shared pointer that is also installed into the sender.
 * Work on the service is posted to a ServiceWorker made on first use: each step runs on the
 * service thread and may return a callable that runs on the owner's thread, where a newly made
 * service is installed. Port-change notices go from the MIDI thread through a mutex-guarded
 * PortsNotice to a QObject on the owner's thread, and the destructor cuts that path before closing
 * anything.
 */
#include "tempolor/protocol/ProtocolStack.h"
#include "base/Trace.h"

#include "tempolor/common/Log.h"
#include "tempolor/protocol/ServiceWorker.h"
#include "tempolor/protocol/SysEx.h"
#include "tempolor/protocol/TransferMessages.h"

#include <mutex>

namespace tempolor::protocol {

// Where the services' port listeners (on a thread of the MIDI system's)
// send their news: to the stack's thread, while the stack is there.
struct ProtocolStack::PortsNotice {
    // Taken by the listeners on the MIDI thread and, on the owner's thread, by setPortsChanged and
    // the destructor.
    std::mutex lock;
    // Cleared when the stack is destroyed; after that a listener posts nothing.
    QObject* target = nullptr;
    std::function<void()> changed;
};

namespace {

PortsState portsOf(midi::MIDIComms& comms)
{
    PortsState s;
    s.inputOpen = comms.isInputOpen();
    s.outputOpen = comms.isOutputOpen();
    return s;
}

} // namespace

ProtocolStack::ProtocolStack(TransferMessages* messages, CommsFactory makeComms)
    : m_makeComms(makeComms ? std::move(makeComms)
                            : CommsFactory([] { return std::make_unique<midi::LinuxMIDIComms>(); })),
      m_in(std::make_unique<TransferInManager>()), m_out(std::make_unique<TransferOutManager>()),
      m_files(std::make_unique<FileManager>()), m_portsNotice(std::make_shared<PortsNotice>()),
      m_noticeTarget(std::make_unique<QObject>())
{
    m_portsNotice->target = m_noticeTarget.get();
    m_out->setMessages(messages);
    m_out->setComms({});
    QObject::connect(m_in.get(), &TransferInManager::sigOnSysExCommandAck, m_out.get(),
                     &TransferOutManager::OnSigSysExCommandAck, Qt::QueuedConnection);
    QObject::connect(m_in.get(), &TransferInManager::sigOnSysExCommandNack, m_out.get(),
                     &TransferOutManager::OnSigSysExCommandNack, Qt::QueuedConnection);
    // Uses the default connection type, unlike the two queued ones above.
    QObject::connect(m_in.get(), &TransferInManager::sigIncomingTimedOut, m_out.get(),
                     &TransferOutManager::OnIncomingTimeout);
}

ProtocolStack::~ProtocolStack()
{
    // The transfer thread and the MIDI input thread reach the service and
    // the protocol objects: the service goes first, so that no callback
    // runs into what is destroyed next.
    {
        std::lock_guard<std::mutex> lock(m_portsNotice->lock);
        m_portsNotice->target = nullptr;
    }
    m_out->stopSending(0);
    std::shared_ptr<midi::MIDIComms> last = detachComms();
    bool closed = true;
    if (m_worker) {
        if (last)
            m_worker->post([last = std::move(last)]() mutable {
                last.reset();
                return ServiceWorker::Done();
            });
        closed = m_worker->finish(ServiceWorker::kStopBound);
    } else {
        last.reset();
    }
    m_files.reset();
    if (!closed) {
        // The MIDI system holds the service's closing: its input callback
        // may still reach the parser and the sender, which are therefore
        // left to the end of the process (which follows).
        TLOG << "the MIDI service is still closing; the protocol objects are left to the process end";
        (void)m_out.release();
        (void)m_in.release();
        return;
    }
    m_out.reset();
    m_in.reset();
}

ServiceWorker& ProtocolStack::worker()
{
    // The worker is made at the first step asked of it, so a stack used only here and now never
    // starts the service thread.
    if (!m_worker)
        m_worker = std::make_unique<ServiceWorker>();
    return *m_worker;
}

std::shared_ptr<midi::MIDIComms> ProtocolStack::detachComms()
{
    m_out->setComms({});
    // m_comms is empty afterwards; the caller holds what may be the last reference.
    return std::move(m_comms);
}

void ProtocolStack::install(std::shared_ptr<midi::MIDIComms> comms)
{
    m_comms = std::move(comms);
    m_out->setComms(m_comms);
}

midi::MIDIComms& ProtocolStack::openComms()
{
    if (!m_comms) {
        // The factory's unique pointer becomes shared so that steps on the service thread can hold
        // the service too.
        install(std::shared_ptr<midi::MIDIComms>(m_makeComms()));
        m_comms->setPortsChanged(portsListener());
    }
    return *m_comms;
}

void ProtocolStack::setPortsChanged(std::function<void()> changed)
{
    std::lock_guard<std::mutex> lock(m_portsNotice->lock);
    m_portsNotice->changed = std::move(changed);
}

std::function<void()> ProtocolStack::portsListener() const
{
    // Captures the shared notice, not the stack, so a service outliving the stack reaches nothing
    // freed; changed runs on the target's thread.
    return [notice = m_portsNotice] {
        std::lock_guard<std::mutex> lock(notice->lock);
        if (notice->target && notice->changed)
            QMetaObject::invokeMethod(notice->target, notice->changed, Qt::QueuedConnection);
    };
}

void ProtocolStack::closeComms()
{
    m_out->stopSending(0);
    detachComms(); // closed here, or by a send still under way as it returns
}

void ProtocolStack::closeCommsLater()
{
    m_out->stopSending(0);
    std::shared_ptr<midi::MIDIComms> old = detachComms();
    if (!old)
        return;
    // Moving the pointer into the step makes the service thread, not this one, release this
    // reference.
    worker().post([old = std::move(old)]() mutable {
        old.reset();
        return ServiceWorker::Done();
    });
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

void ProtocolStack::reconnect(bool fresh, bool listPorts, PortsDone done, bool greet)
{
    std::shared_ptr<midi::MIDIComms> current;
    if (fresh) {
        m_out->stopSending(0);
        // The sender loses the service now; the step below releases this reference on the service
        // thread.
        current = detachComms();
    } else {
        current = m_comms;
    }
    // The service whose ports were opened, for the greeting that follows.
    auto greeting = std::make_shared<std::weak_ptr<midi::MIDIComms>>();
    // The factory and the listener are copied now, on this thread, so the step itself reads no
    // member of the stack.
    worker().post([this, fresh, listPorts, greet, greeting, current = std::move(current), make = m_makeComms,
                   listener = portsListener(), done = std::move(done)]() mutable -> ServiceWorker::Done {
        if (fresh)
            current.reset(); // its ports close here
        // A service is made when it was closed above or none was held. Only a made one is
        // installed, by the callable run on the owner's thread.
        const bool made = !current;
        if (made) {
            base::traceStartMark("making the MIDI service");
            current = std::shared_ptr<midi::MIDIComms>(make());
            current->setPortsChanged(std::move(listener));
            base::traceStartMark("MIDI service made");
        }
        PortsState s;
        if (listPorts) {
            current->listInputs(s.inputs);
            current->listOutputs(s.outputs);
        }
        base::traceStartMark("ports listed");
        const QString name = QString::fromLatin1(midi::kDevicePortName);
        current->connectByName(name, name);
        base::traceStartMark("device's ports opened");
        const PortsState opened = portsOf(*current);
        s.inputOpen = opened.inputOpen;
        s.outputOpen = opened.outputOpen;
        // The greeting is armed only when it was asked for and both ports opened.
        if (greet && s.bothOpen()) {
            s.greeted = true;
            *greeting = current;
        }
        // Runs on the owner's thread, so done sees the service already installed.
        return [this, made, current = std::move(current), s, done = std::move(done)]() mutable {
            if (made)
                install(std::move(current));
            if (done)
                done(s);
        };
    });
    if (!greet)
        return;
    // A step of its own: the one above has handed its outcome to this
    // thread before the device is greeted, so its answers come after it.
    worker().post([greeting]() -> ServiceWorker::Done {
        // The lock fails when the service was released since the step above, as by closeComms, and
        // then nothing is sent.
        if (const std::shared_ptr<midi::MIDIComms> comms = greeting->lock())
            TransferOutManager::sendCommandVia(*comms, CMD_CONNECT);
        return {};
    });
}

void ProtocolStack::checkDevicePresent(std::function<void(bool)> done)
{
    std::shared_ptr<midi::MIDIComms> current = m_comms;
    worker().post([current = std::move(current), done = std::move(done)]() mutable -> ServiceWorker::Done {
        // The service checked is the one held when the check was asked for; with none, the answer
        // is false.
        const bool present = current && current->isDevicePresent();
        return [present, done = std::move(done)] {
            if (done)
                done(present);
        };
    });
}

void ProtocolStack::openPort(bool input, int index, PortsDone done)
{
    std::shared_ptr<midi::MIDIComms> current = m_comms;
    // Without a service nothing is posted and done never runs.
    if (!current)
        return;
    worker().post(
        [input, index, current = std::move(current), done = std::move(done)]() mutable -> ServiceWorker::Done {
            if (input)
                current->openInput(index);
            else
                current->openOutput(index);
            const PortsState s = portsOf(*current);
            return [s, done = std::move(done)] {
                if (done)
                    done(s);
            };
        });
}

bool ProtocolStack::busy() const
{
    // False until the first step is asked for, since the worker does not exist yet.
    return m_worker && m_worker->busy();
}

} // namespace tempolor::protocol
