#include "tempolor/midi/JackTransport.h"

#include "tempolor/midi/PortNames.h"

#include "base/Trace.h"
#include "base/WorkerThread.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/capability.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace tempolor::midi {
namespace {

// Room for the messages of a few process cycles each way; a tempo-map image
// goes out in packets of a few dozen bytes, and the device answers each.
constexpr size_t kRingBytes = 1 << 18;
// An open that fails with a communication error (a client of the same name
// opening at the same moment on another server takes JACK's socket of that
// name) is tried again this many times.
constexpr int kOpenAttempts = 3;
constexpr std::chrono::milliseconds kOpenRetryPause{5};
// How long the owner waits for the event thread to end.
constexpr std::chrono::milliseconds kStopBound{250};

constexpr unsigned char kSysExStart = 0xF0;
constexpr unsigned char kSysExEnd = 0xF7;

// In front of every message in a ring buffer.
struct Header {
    uint32_t size;
    uint32_t epoch; // the connection it belongs to
};

// Messages between one writing and one reading thread, without locks (JACK's
// process thread must never wait): the positions only grow, the writer
// publishes a whole message at once, the reader frees it at once.
class MessageRing {
public:
    // The bytes are not cleared: a page becomes resident when the ring
    // first reaches it, and a client that moves a few messages keeps a few.
    explicit MessageRing(size_t bytes) : m_bytes(new unsigned char[bytes]), m_size(bytes) {}

    // Writer: false (nothing written) when there is no room.
    bool put(const Header& h, const unsigned char* data)
    {
        const size_t write = m_write.load(std::memory_order_relaxed);
        const size_t read = m_read.load(std::memory_order_acquire);
        if (m_size - (write - read) < sizeof h + h.size)
            return false;
        copyIn(write, reinterpret_cast<const unsigned char*>(&h), sizeof h);
        copyIn(write + sizeof h, data, h.size);
        m_write.store(write + sizeof h + h.size, std::memory_order_release);
        return true;
    }
    // Reader: the next message's header, when a whole message is there.
    bool next(Header& h) const
    {
        const size_t read = m_read.load(std::memory_order_relaxed);
        const size_t write = m_write.load(std::memory_order_acquire);
        if (write - read < sizeof h)
            return false;
        copyOut(read, reinterpret_cast<unsigned char*>(&h), sizeof h);
        return write - read >= sizeof h + h.size;
    }
    // Reader: the bytes of the message next() described, then frees it.
    void take(const Header& h, unsigned char* data)
    {
        const size_t read = m_read.load(std::memory_order_relaxed);
        if (data)
            copyOut(read + sizeof h, data, h.size);
        m_read.store(read + sizeof h + h.size, std::memory_order_release);
    }

private:
    void copyIn(size_t at, const unsigned char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            m_bytes[(at + i) % m_size] = p[i];
    }
    void copyOut(size_t at, unsigned char* p, size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
            p[i] = m_bytes[(at + i) % m_size];
    }

    std::unique_ptr<unsigned char[]> m_bytes;
    size_t m_size;
    std::atomic<size_t> m_write{0};
    std::atomic<size_t> m_read{0};
};

void jackToTrace(const char* text)
{
    base::trace("libjack: %s\n", text);
}

std::string statusText(jack_status_t status)
{
    if (status & JackServerFailed)
        return "no JACK server is running";
    if (status & JackServerError)
        return "the JACK server did not answer the client's request";
    if (status & JackVersionError)
        return "the JACK server speaks another protocol version";
    if (status & JackShmFailure)
        return "JACK's shared memory cannot be reached";
    return "JACK refused the client";
}

// libjack locks the server's whole graph segment (about 100 MiB) into the
// memory of every client that may lock memory, which takes it tens of
// milliseconds and keeps it all resident. A MIDI client that moves a few
// messages needs none of it: while the client opens, this thread may not
// lock memory (as an ordinary user's thread may not lock that much), and
// libjack goes on without the lock. Capabilities belong to the thread; the
// permitted set is kept, and the effective one restored afterwards. Where
// the limit of locked memory is raised (JACK users often have it
// unlimited), it is lowered to the usual 8 MiB meanwhile.
class NoMemoryLock {
public:
    static constexpr rlim_t kUsualLimit = rlim_t(8) << 20;

    NoMemoryLock()
    {
        if (getrlimit(RLIMIT_MEMLOCK, &m_limit) == 0 &&
            (m_limit.rlim_cur == RLIM_INFINITY || m_limit.rlim_cur > kUsualLimit)) {
            rlimit lowered = m_limit;
            lowered.rlim_cur = kUsualLimit;
            m_limitLowered = setrlimit(RLIMIT_MEMLOCK, &lowered) == 0;
        }
        if (syscall(SYS_capget, &m_header, m_data) != 0)
            return;
        const unsigned bit = 1u << (CAP_IPC_LOCK % 32);
        __user_cap_data_struct* word = &m_data[CAP_IPC_LOCK / 32];
        if (!(word->effective & bit))
            return;
        __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
        std::memcpy(lowered, m_data, sizeof lowered);
        lowered[CAP_IPC_LOCK / 32].effective &= ~bit;
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~NoMemoryLock()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_data);
        if (m_limitLowered)
            setrlimit(RLIMIT_MEMLOCK, &m_limit);
    }
    NoMemoryLock(const NoMemoryLock&) = delete;
    NoMemoryLock& operator=(const NoMemoryLock&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_data[_LINUX_CAPABILITY_U32S_3]{};
    bool m_lowered = false;
    rlimit m_limit{};
    bool m_limitLowered = false;
};

} // namespace

struct JackTransport::Shared {
    jack_client_t* client = nullptr;
    jack_port_t* inPort = nullptr;
    jack_port_t* outPort = nullptr;
    std::string ownPrefix; // "<client name>:"
    MessageRing fromJack{kRingBytes};
    MessageRing toJack{kRingBytes};
    sem_t wake;
    std::atomic<bool> stop{false};
    std::atomic<bool> portsChanged{false};
    std::atomic<bool> gone{false};
    std::atomic<uint32_t> inputEpoch{0};
    std::atomic<uint32_t> outputEpoch{0};
    std::atomic<uint32_t> inputDropped{0};

    std::mutex inputLock; // held while the input callback runs
    InputCallback callback;
    uint32_t callbackEpoch = 0;
    std::chrono::steady_clock::time_point openedAt;

    std::mutex sendLock; // one writer of toJack at a time
    PortsListeners listeners;

    Shared() { sem_init(&wake, 0, 0); }
    ~Shared()
    {
        if (client)
            jack_client_close(client); // no callback of JACK runs after this
        sem_destroy(&wake);
    }

    // JACK's process thread: never waits, never allocates.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* s = static_cast<Shared*>(arg);
        void* inBuffer = jack_port_get_buffer(s->inPort, frames);
        const uint32_t epoch = s->inputEpoch.load(std::memory_order_acquire);
        const uint32_t count = jack_midi_get_event_count(inBuffer);
        bool received = false;
        for (uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, inBuffer, i) != 0 || event.size == 0)
                continue;
            if (!s->fromJack.put(Header{static_cast<uint32_t>(event.size), epoch}, event.buffer)) {
                s->inputDropped.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            received = true;
        }
        if (received)
            sem_post(&s->wake);

        void* outBuffer = jack_port_get_buffer(s->outPort, frames);
        jack_midi_clear_buffer(outBuffer);
        const uint32_t current = s->outputEpoch.load(std::memory_order_acquire);
        // Messages wait until the connection is part of the running graph.
        const bool connected = jack_port_connected(s->outPort) > 0;
        int written = 0;
        for (;;) {
            Header h;
            if (!s->toJack.next(h))
                break;
            if (h.epoch != current) { // of a connection closed since
                s->toJack.take(h, nullptr);
                continue;
            }
            if (!connected)
                break;
            jack_midi_data_t* data = jack_midi_event_reserve(outBuffer, 0, h.size);
            if (!data) {
                if (written == 0) // larger than a whole cycle's buffer: never fits
                    s->toJack.take(h, nullptr);
                break;
            }
            s->toJack.take(h, data);
            ++written;
        }
        return 0;
    }

    // JACK's notification thread: no JACK call may be made here.
    static void portRegistered(jack_port_id_t, int, void* arg)
    {
        auto* s = static_cast<Shared*>(arg);
        s->portsChanged.store(true);
        sem_post(&s->wake);
    }

    static void serverGone(void* arg)
    {
        auto* s = static_cast<Shared*>(arg);
        s->gone.store(true);
        s->portsChanged.store(true);
        sem_post(&s->wake);
    }

    // The event thread: received messages to the input callback, port
    // changes to the listeners.
    void run()
    {
        std::vector<unsigned char> bytes;
        std::vector<unsigned char> sysEx; // a system-exclusive message still arriving
        uint32_t sysExEpoch = 0;
        for (;;) {
            while (sem_wait(&wake) != 0 && errno == EINTR) {
            }
            if (stop.load())
                return;
            for (;;) {
                Header h;
                if (!fromJack.next(h))
                    break;
                bytes.resize(h.size);
                fromJack.take(h, bytes.data());
                if (!sysEx.empty() && sysExEpoch != h.epoch)
                    sysEx.clear();
                if (bytes.front() == kSysExStart || (!sysEx.empty() && bytes.front() < 0x80)) {
                    // A system-exclusive message may come in several events.
                    if (bytes.front() == kSysExStart)
                        sysEx.clear();
                    sysEx.insert(sysEx.end(), bytes.begin(), bytes.end());
                    sysExEpoch = h.epoch;
                    if (sysEx.back() != kSysExEnd)
                        continue;
                    deliver(sysEx, h.epoch);
                    sysEx.clear();
                } else {
                    deliver(bytes, h.epoch);
                }
            }
            if (portsChanged.exchange(false))
                listeners.notifyAll();
        }
    }

    void deliver(const std::vector<unsigned char>& message, uint32_t epoch)
    {
        std::lock_guard<std::mutex> lock(inputLock);
        if (!callback || epoch != callbackEpoch)
            return; // for a connection closed since
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - openedAt);
        callback(message.data(), message.size(), static_cast<uint32_t>(ms.count()));
    }
};

namespace {

class JackInput : public InputConnection {
public:
    JackInput(std::shared_ptr<JackTransport::Shared> s, uint32_t epoch) : m_s(std::move(s)), m_epoch(epoch) {}
    ~JackInput() override
    {
        bool current = false;
        {
            // Waits for a callback still running.
            std::lock_guard<std::mutex> lock(m_s->inputLock);
            current = m_s->callbackEpoch == m_epoch;
            if (current) {
                m_s->callback = nullptr;
                m_s->callbackEpoch = 0;
            }
        }
        if (current && !m_s->gone.load())
            jack_port_disconnect(m_s->client, m_s->inPort);
    }

private:
    std::shared_ptr<JackTransport::Shared> m_s;
    uint32_t m_epoch;
};

class JackOutput : public OutputConnection {
public:
    JackOutput(std::shared_ptr<JackTransport::Shared> s, uint32_t epoch) : m_s(std::move(s)), m_epoch(epoch) {}
    ~JackOutput() override
    {
        uint32_t expected = m_epoch;
        // Drops what is still queued for this connection; a newer one stays.
        if (m_s->outputEpoch.compare_exchange_strong(expected, m_epoch + 1) && !m_s->gone.load())
            jack_port_disconnect(m_s->client, m_s->outPort);
    }
    void send(const unsigned char* data, size_t size) override
    {
        if (size == 0)
            return;
        if (m_s->gone.load())
            throw TransportError("the JACK server has gone away");
        std::lock_guard<std::mutex> lock(m_s->sendLock);
        if (m_s->outputEpoch.load() != m_epoch)
            throw TransportError("the JACK output port has been closed");
        if (!m_s->toJack.put(Header{static_cast<uint32_t>(size), m_epoch}, data))
            throw TransportError("the JACK output queue is full (nothing takes the messages)");
    }

private:
    std::shared_ptr<JackTransport::Shared> m_s;
    uint32_t m_epoch;
};

} // namespace

JackTransport::JackTransport(std::string clientName) : m_shared(std::make_shared<Shared>())
{
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        // libjack writes its errors and notes to the console by default.
        jack_set_error_function(&jackToTrace);
        jack_set_info_function(&jackToTrace);
    });
    Shared& s = *m_shared;
    const NoMemoryLock noLock;
    jack_status_t status{};
    for (int attempt = 0; attempt < kOpenAttempts && !s.client; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(kOpenRetryPause);
        s.client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
        if (!s.client && (!(status & JackServerError) || (status & JackServerFailed)))
            break;
    }
    if (!s.client)
        throw TransportError(statusText(status));
    s.ownPrefix = std::string(jack_get_client_name(s.client)) + ":";
    // Both ports are registered before the client is activated: one change
    // of JACK's graph instead of three.
    s.inPort = jack_port_register(s.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    s.outPort = jack_port_register(s.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!s.inPort || !s.outPort)
        throw TransportError("JACK refused the client's MIDI ports");
    jack_set_process_callback(s.client, &Shared::process, &s);
    jack_set_port_registration_callback(s.client, &Shared::portRegistered, &s);
    jack_on_shutdown(s.client, &Shared::serverGone, &s);
    if (jack_activate(s.client) != 0)
        throw TransportError("JACK did not activate the client");
    // Changes reported meanwhile wait in the semaphore.
    m_events = base::WorkerThread("JACK MIDI events", [shared = m_shared] { shared->run(); });
}

JackTransport::~JackTransport()
{
    m_shared->stop.store(true);
    sem_post(&m_shared->wake);
    m_events.stop(kStopBound);
    // The client closes with the last owner of the shared part.
}

std::vector<std::string> JackTransport::listPorts(bool sources)
{
    std::vector<std::string> names;
    if (m_shared->gone.load())
        return names;
    // Our input listens to other clients' outputs, and the other way round.
    const char** ports =
        jack_get_ports(m_shared->client, nullptr, JACK_DEFAULT_MIDI_TYPE, sources ? JackPortIsOutput : JackPortIsInput);
    if (!ports)
        return names;
    for (const char** p = ports; *p; ++p) {
        if (std::strncmp(*p, m_shared->ownPrefix.c_str(), m_shared->ownPrefix.size()) != 0)
            names.emplace_back(*p);
    }
    jack_free(ports);
    return names;
}

unsigned JackTransport::inputCount()
{
    auto raw = listPorts(true);
    std::lock_guard<std::mutex> lock(m_listLock);
    m_lastSources = std::move(raw);
    return static_cast<unsigned>(m_lastSources.size());
}

bool JackTransport::inputName(unsigned index, std::string& name)
{
    std::lock_guard<std::mutex> lock(m_listLock);
    const auto listed = listedPortNames(m_lastSources);
    if (index >= listed.size() || listed[index].empty())
        return false;
    name = listed[index];
    return true;
}

unsigned JackTransport::outputCount()
{
    auto raw = listPorts(false);
    std::lock_guard<std::mutex> lock(m_listLock);
    m_lastSinks = std::move(raw);
    return static_cast<unsigned>(m_lastSinks.size());
}

bool JackTransport::outputName(unsigned index, std::string& name)
{
    std::lock_guard<std::mutex> lock(m_listLock);
    const auto listed = listedPortNames(m_lastSinks);
    if (index >= listed.size() || listed[index].empty())
        return false;
    name = listed[index];
    return true;
}

std::string JackTransport::chosenPort(bool sources, unsigned index)
{
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        const auto& last = sources ? m_lastSources : m_lastSinks;
        if (index < last.size())
            return last[index];
    }
    const auto now = listPorts(sources);
    if (index >= now.size())
        throw TransportError("there is no JACK MIDI port " + std::to_string(index));
    return now[index];
}

std::unique_ptr<InputConnection> JackTransport::openInput(unsigned index, InputCallback callback)
{
    Shared& s = *m_shared;
    if (s.gone.load())
        throw TransportError("the JACK server has gone away");
    const std::string source = chosenPort(true, index);
    uint32_t epoch = 0;
    {
        std::lock_guard<std::mutex> lock(s.inputLock);
        epoch = s.inputEpoch.fetch_add(1) + 1;
        s.callback = std::move(callback);
        s.callbackEpoch = epoch;
        s.openedAt = std::chrono::steady_clock::now();
    }
    jack_port_disconnect(s.client, s.inPort);
    const int rc = jack_connect(s.client, source.c_str(), jack_port_name(s.inPort));
    if (rc != 0 && rc != EEXIST) {
        std::lock_guard<std::mutex> lock(s.inputLock);
        if (s.callbackEpoch == epoch) {
            s.callback = nullptr;
            s.callbackEpoch = 0;
        }
        throw TransportError("JACK refused to connect " + source +
                             " (the port is gone, or its client is not active yet)");
    }
    return std::make_unique<JackInput>(m_shared, epoch);
}

std::unique_ptr<OutputConnection> JackTransport::openOutput(unsigned index)
{
    Shared& s = *m_shared;
    if (s.gone.load())
        throw TransportError("the JACK server has gone away");
    const std::string sink = chosenPort(false, index);
    uint32_t epoch = 0;
    {
        std::lock_guard<std::mutex> lock(s.sendLock);
        epoch = s.outputEpoch.fetch_add(1) + 1;
    }
    jack_port_disconnect(s.client, s.outPort);
    const int rc = jack_connect(s.client, jack_port_name(s.outPort), sink.c_str());
    if (rc != 0 && rc != EEXIST) {
        uint32_t expected = epoch;
        s.outputEpoch.compare_exchange_strong(expected, epoch + 1);
        throw TransportError("JACK refused to connect to " + sink +
                             " (the port is gone, or its client is not active yet)");
    }
    return std::make_unique<JackOutput>(m_shared, epoch);
}

int JackTransport::addPortsListener(PortsChanged changed)
{
    return m_shared->listeners.add(std::move(changed));
}

void JackTransport::removePortsListener(int id)
{
    m_shared->listeners.remove(id);
}

bool JackTransport::usable() const
{
    return !m_shared->gone.load();
}

} // namespace tempolor::midi
