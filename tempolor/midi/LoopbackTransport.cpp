/*
 * Simulates a MIDI device for tests. Host sends may be held by a filter, then are recorded and
 * queued for the device function; device sends are queued for the input callback. A single worker
 * thread delivers queued items in order outside the main lock, so callbacks may send again without
 * deadlock. The port list is the extra names followed by the device's own name while it is
 * present. Connections keep a shared_ptr to the transport, so it must already be owned by one when
 * a port is opened.
 */
#include "tempolor/midi/LoopbackTransport.h"

namespace tempolor::midi {
namespace {

class LoopInput : public InputConnection {
public:
    explicit LoopInput(std::shared_ptr<LoopbackTransport> t) : m_t(std::move(t)) {}
    // Dropping the connection empties the single input-callback slot.
    ~LoopInput() override { m_t->detachInput(); }

private:
    std::shared_ptr<LoopbackTransport> m_t;
};

class LoopOutput : public OutputConnection {
public:
    explicit LoopOutput(std::shared_ptr<LoopbackTransport> t) : m_t(std::move(t)) {}
    // Throws TransportError when the device is absent (see hostSend).
    void send(const unsigned char* data, size_t size) override { m_t->hostSend(data, size); }

private:
    std::shared_ptr<LoopbackTransport> m_t;
};

} // namespace

LoopbackTransport::LoopbackTransport(std::string portName) : m_name(std::move(portName))
{
    // The worker starts at once and waits on m_cv until an item or stop arrives.
    m_thread = std::thread([this] { run(); });
}

LoopbackTransport::~LoopbackTransport()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Setting the flag under the lock keeps the worker from missing the wake-up between its
        // check and its wait.
        m_stop = true;
    }
    m_cv.notify_all();
    // run returns as soon as it sees m_stop, so items still queued are never delivered.
    m_thread.join();
}

void LoopbackTransport::setDevice(DeviceFunction device)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_device = std::move(device);
}

// Delivered to the input callback with a timestamp of 0.
void LoopbackTransport::deviceSend(std::vector<uint8_t> bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(Item{false, std::move(bytes)});
    }
    m_cv.notify_all();
}

void LoopbackTransport::holdSends(std::function<bool(const std::vector<uint8_t>&)> which)
{
    std::lock_guard<std::mutex> lock(m_holdLock);
    m_hold = std::move(which);
}

void LoopbackTransport::releaseSends()
{
    {
        std::lock_guard<std::mutex> lock(m_holdLock);
        m_hold = nullptr;
    }
    m_holdCv.notify_all();
}

int LoopbackTransport::sendsHeld() const
{
    std::lock_guard<std::mutex> lock(m_holdLock);
    return m_heldNow;
}

bool LoopbackTransport::holdTimedOut() const
{
    std::lock_guard<std::mutex> lock(m_holdLock);
    return m_holdTimedOut;
}

// A held send blocks the caller until releaseSends or kHoldLimit; a timeout only sets the flag,
// and the message still goes on. The hold comes before the presence check, so a send to an absent
// device throws only after it is released.
void LoopbackTransport::hostSend(const unsigned char* data, size_t size)
{
    {
        std::unique_lock<std::mutex> lock(m_holdLock);
        if (m_hold && m_hold(std::vector<uint8_t>(data, data + size))) {
            ++m_heldNow;
            if (!m_holdCv.wait_for(lock, kHoldLimit, [this] { return !m_hold; }))
                m_holdTimedOut = true;
            --m_heldNow;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Nothing is recorded or queued for a refused send.
        if (!m_present)
            throw TransportError("The device is not connected.");
        m_sent.emplace_back(data, data + size);
        m_queue.push_back(Item{true, std::vector<uint8_t>(data, data + size)});
    }
    m_cv.notify_all();
}

void LoopbackTransport::setPresent(bool present)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_present = present;
}

void LoopbackTransport::setExtraPorts(std::vector<std::string> names)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_extra = std::move(names);
}

// Waits until the queue is empty and no item is mid-delivery; items a callback queues while m_busy
// is set are waited for too.
void LoopbackTransport::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_idleCv.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

std::vector<std::vector<uint8_t>> LoopbackTransport::hostMessages() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sent;
}

void LoopbackTransport::run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // The device function is copied under the lock, so setDevice may replace it while a call
        // runs.
        DeviceFunction device = m_device;
        lock.unlock();
        if (item.toDevice) {
            if (device)
                device(item.bytes);
        } else {
            // The input callback runs under m_callbackLock, so detachInput waits for a running
            // call to finish.
            std::lock_guard<std::mutex> cb(m_callbackLock);
            if (m_input)
                m_input(item.bytes.data(), item.bytes.size(), 0);
        }
        lock.lock();
        m_busy = false;
        // Idle waiters are woken only once nothing is left queued.
        if (m_queue.empty())
            m_idleCv.notify_all();
    }
}

std::vector<unsigned> LoopbackTransport::openedInputs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_openedInputs;
}

std::vector<unsigned> LoopbackTransport::openedOutputs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_openedOutputs;
}

bool LoopbackTransport::portValid(unsigned index)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A present device adds one index after the extras: with 2 extras, indices 0 to 2 are valid,
    // otherwise only 0 and 1.
    return m_present ? index <= m_extra.size() : index < m_extra.size();
}

unsigned LoopbackTransport::inputCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<unsigned>(m_extra.size() + (m_present ? 1 : 0));
}

bool LoopbackTransport::inputName(unsigned index, std::string& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (index < m_extra.size()) {
        // An empty extra name is reported as unnamed.
        if (m_extra[index].empty())
            return false;
        name = m_extra[index];
        return true;
    }
    if (m_present && index == m_extra.size()) {
        name = m_name;
        return true;
    }
    return false;
}

// Outputs mirror the input list exactly.
unsigned LoopbackTransport::outputCount()
{
    return inputCount();
}
bool LoopbackTransport::outputName(unsigned index, std::string& name)
{
    return inputName(index, name);
}

std::unique_ptr<InputConnection> LoopbackTransport::openInput(unsigned index, InputCallback callback)
{
    if (!portValid(index))
        throw TransportError("The specified device ID is out of range.");
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_openedInputs.push_back(index);
    }
    {
        std::lock_guard<std::mutex> cb(m_callbackLock);
        // A single callback slot: opening again replaces the earlier callback.
        m_input = std::move(callback);
    }
    // shared_from_this needs the transport to be owned by a shared_ptr already.
    return std::make_unique<LoopInput>(shared_from_this());
}

void LoopbackTransport::detachInput()
{
    std::lock_guard<std::mutex> cb(m_callbackLock);
    m_input = nullptr;
}

std::unique_ptr<OutputConnection> LoopbackTransport::openOutput(unsigned index)
{
    if (!portValid(index))
        throw TransportError("The specified device ID is out of range.");
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_openedOutputs.push_back(index);
    }
    return std::make_unique<LoopOutput>(shared_from_this());
}

} // namespace tempolor::midi
