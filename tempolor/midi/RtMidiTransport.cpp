#include "tempolor/midi/RtMidiTransport.h"

#include "tempolor/midi/AlsaAnnounce.h"
#include "tempolor/midi/JackTransport.h"
#include "tempolor/midi/PortNames.h"
#include "tempolor/midi/QueuedOutput.h"

#include "base/Trace.h"

#include <rtmidi/RtMidi.h>

#include <cstdlib>
#include <unistd.h>

namespace tempolor::midi {
namespace {

// RtMidi's own warnings ("JACK server not running?") go the same way.
void rtMidiToTrace(RtMidiError::Type, const std::string& text, void*)
{
    base::trace("RtMidi: %s\n", text.c_str());
}

RtMidi::Api rtApi(RtMidiTransport::Api api)
{
    return api == RtMidiTransport::Api::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

struct CallbackContext {
    InputCallback callback;
    double clock = 0; // seconds since the port opened
};

void rtCallback(double delta, std::vector<unsigned char>* message, void* user)
{
    auto* context = static_cast<CallbackContext*>(user);
    if (!message || message->empty())
        return;
    context->clock += delta;
    context->callback(message->data(), message->size(), static_cast<uint32_t>(context->clock * 1000.0));
}

} // namespace

// The transport's two RtMidi objects: each lists the ports of its direction
// and also holds the one port of that direction that is open, so that the
// MIDI system sees one client per direction.
struct RtMidiTransport::Side {
    std::mutex inLock; // the input object: listing, opening, closing
    std::unique_ptr<RtMidiIn> in;
    std::mutex outLock; // the output object: listing, opening, sending, closing
    std::unique_ptr<RtMidiOut> out;
    // Each open connection's number; a connection closes the port only
    // while it is still the open one.
    uint64_t inOpen = 0, outOpen = 0, next = 0;
};

namespace {

class RtInput : public InputConnection {
public:
    RtInput(std::shared_ptr<RtMidiTransport::Side> side, unsigned index, InputCallback cb)
        : m_side(std::move(side)), m_context(new CallbackContext{std::move(cb)})
    {
        std::lock_guard<std::mutex> lock(m_side->inLock);
        RtMidiIn& in = *m_side->in;
        if (in.isPortOpen()) {
            in.closePort();
            in.cancelCallback();
        }
        in.ignoreTypes(false, true, true); // keep system exclusive
        in.setCallback(&rtCallback, m_context.get());
        try {
            in.openPort(index, "in");
        } catch (...) {
            in.cancelCallback();
            throw;
        }
        m_id = m_side->inOpen = ++m_side->next;
    }
    ~RtInput() override
    {
        // RtMidi's closing ends its input thread: no callback runs after it.
        std::lock_guard<std::mutex> lock(m_side->inLock);
        if (m_side->inOpen != m_id)
            return;
        m_side->inOpen = 0;
        m_side->in->closePort();
        m_side->in->cancelCallback();
    }

private:
    std::shared_ptr<RtMidiTransport::Side> m_side;
    std::unique_ptr<CallbackContext> m_context;
    uint64_t m_id = 0;
};

class RtOutput : public OutputConnection {
public:
    RtOutput(std::shared_ptr<RtMidiTransport::Side> side, unsigned index) : m_side(std::move(side))
    {
        std::lock_guard<std::mutex> lock(m_side->outLock);
        if (m_side->out->isPortOpen())
            m_side->out->closePort();
        m_side->out->openPort(index, "out");
        m_id = m_side->outOpen = ++m_side->next;
    }
    ~RtOutput() override
    {
        std::lock_guard<std::mutex> lock(m_side->outLock);
        if (m_side->outOpen != m_id)
            return;
        m_side->outOpen = 0;
        m_side->out->closePort();
    }
    void send(const unsigned char* data, size_t size) override
    {
        std::lock_guard<std::mutex> lock(m_side->outLock);
        if (m_side->outOpen != m_id)
            throw TransportError("the MIDI output port has been closed");
        try {
            m_side->out->sendMessage(data, size);
        } catch (const RtMidiError& e) {
            throw TransportError(e.getMessage());
        }
    }

private:
    std::shared_ptr<RtMidiTransport::Side> m_side;
    uint64_t m_id = 0;
};

} // namespace

RtMidiTransport::RtMidiTransport(Api api, std::string clientName)
    : m_api(api), m_client(std::move(clientName)), m_side(std::make_shared<Side>())
{
    // Throws RtMidiError when the API cannot be opened (no ALSA sequencer).
    m_side->in = std::make_unique<RtMidiIn>(rtApi(api), m_client, 1024);
    m_side->out = std::make_unique<RtMidiOut>(rtApi(api), m_client);
    m_side->in->setErrorCallback(&rtMidiToTrace, nullptr);
    m_side->out->setErrorCallback(&rtMidiToTrace, nullptr);
    if (api == Api::Alsa)
        m_announce =
            AlsaAnnounce::start(m_client + " announcements", [listeners = m_listeners] { listeners->notifyAll(); });
}

RtMidiTransport::~RtMidiTransport()
{
    m_announce.reset(); // before the ports' objects
}

std::shared_ptr<MidiTransport> RtMidiTransport::createDefault(std::string* whyNone)
{
    const char* env = std::getenv("TEMPOLOR_MIDI_API");
    const std::string wanted = env ? env : "";
    std::string tried;
    if (wanted == "jack") {
        tried = "the ALSA sequencer was not tried (TEMPOLOR_MIDI_API=jack)";
    } else if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        tried = "the ALSA sequencer cannot be opened (/dev/snd/seq)";
    } else {
        try {
            return std::make_shared<RtMidiTransport>(Api::Alsa);
        } catch (const RtMidiError& e) {
            tried = "the ALSA sequencer refused a client (" + e.getMessage() + ")";
        }
    }
    try {
        return std::make_shared<JackTransport>();
    } catch (const TransportError& e) {
        tried += std::string("; ") + e.what();
    }
    if (whyNone)
        *whyNone = "no MIDI system is available: " + tried;
    return nullptr;
}

std::string RtMidiTransport::apiName() const
{
    return m_api == Api::Alsa ? "alsa" : "jack";
}

std::vector<std::string> RtMidiTransport::rawInputs()
{
    std::vector<std::string> names;
    try {
        std::lock_guard<std::mutex> lock(m_side->inLock);
        const unsigned n = m_side->in->getPortCount();
        for (unsigned i = 0; i < n; ++i)
            names.push_back(m_side->in->getPortName(i));
    } catch (const RtMidiError&) {
    }
    return names;
}

std::vector<std::string> RtMidiTransport::rawOutputs()
{
    std::vector<std::string> names;
    try {
        std::lock_guard<std::mutex> lock(m_side->outLock);
        const unsigned n = m_side->out->getPortCount();
        for (unsigned i = 0; i < n; ++i)
            names.push_back(m_side->out->getPortName(i));
    } catch (const RtMidiError&) {
    }
    return names;
}

unsigned RtMidiTransport::inputCount()
{
    std::lock_guard<std::mutex> lock(m_side->inLock);
    try {
        return m_side->in->getPortCount();
    } catch (const RtMidiError&) {
        return 0;
    }
}

bool RtMidiTransport::inputName(unsigned index, std::string& name)
{
    const auto listed = listedPortNames(rawInputs());
    if (index >= listed.size() || listed[index].empty())
        return false;
    name = listed[index];
    return true;
}

unsigned RtMidiTransport::outputCount()
{
    std::lock_guard<std::mutex> lock(m_side->outLock);
    try {
        return m_side->out->getPortCount();
    } catch (const RtMidiError&) {
        return 0;
    }
}

bool RtMidiTransport::outputName(unsigned index, std::string& name)
{
    const auto listed = listedPortNames(rawOutputs());
    if (index >= listed.size() || listed[index].empty())
        return false;
    name = listed[index];
    return true;
}

std::unique_ptr<InputConnection> RtMidiTransport::openInput(unsigned index, InputCallback callback)
{
    try {
        return std::make_unique<RtInput>(m_side, index, std::move(callback));
    } catch (const RtMidiError& e) {
        throw TransportError(e.getMessage());
    }
}

std::unique_ptr<OutputConnection> RtMidiTransport::openOutput(unsigned index)
{
    try {
        // A send that the MIDI system holds (its queue towards a device
        // that stopped reading is full) holds the output's own thread.
        return std::make_unique<QueuedOutput>(std::make_unique<RtOutput>(m_side, index));
    } catch (const RtMidiError& e) {
        throw TransportError(e.getMessage());
    }
}

int RtMidiTransport::addPortsListener(PortsChanged changed)
{
    return m_listeners->add(std::move(changed));
}

void RtMidiTransport::removePortsListener(int id)
{
    m_listeners->remove(id);
}

// ---- the default transport ----

namespace {
std::mutex g_defaultLock;
std::shared_ptr<MidiTransport> g_default;
bool g_defaultSet = false; // set by setDefaultTransport: never looked for
std::string g_unavailable;
} // namespace

std::shared_ptr<MidiTransport> defaultTransport()
{
    std::lock_guard<std::mutex> lock(g_defaultLock);
    if (g_default && !g_defaultSet && !g_default->usable())
        g_default.reset(); // its MIDI system went away: look again
    if (!g_default && !g_defaultSet) {
        // Looked for again while there is none: a JACK server started later
        // is found at the window's next port check.
        std::string why;
        g_default = RtMidiTransport::createDefault(&why);
        g_unavailable = g_default ? std::string() : why;
    }
    return g_default;
}

void setDefaultTransport(std::shared_ptr<MidiTransport> transport)
{
    std::lock_guard<std::mutex> lock(g_defaultLock);
    g_default = std::move(transport);
    g_defaultSet = true;
    g_unavailable.clear();
}

std::string unavailableReason()
{
    std::lock_guard<std::mutex> lock(g_defaultLock);
    return g_unavailable;
}

} // namespace tempolor::midi
