#include "tempolor/midi/RtMidiTransport.h"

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

class RtInput : public InputConnection {
public:
    RtInput(RtMidi::Api api, const std::string& client, unsigned index, InputCallback cb)
        : m_context(new CallbackContext{std::move(cb)})
    {
        m_in = std::make_unique<RtMidiIn>(api, client, 1024);
        m_in->ignoreTypes(false, true, true); // keep system exclusive
        m_in->setCallback(&rtCallback, m_context.get());
        m_in->openPort(index, "in");
    }
    ~RtInput() override
    {
        if (m_in) {
            m_in->closePort();
            m_in->cancelCallback();
        }
        m_in.reset();
    }

private:
    std::unique_ptr<CallbackContext> m_context;
    std::unique_ptr<RtMidiIn> m_in;
};

class RtOutput : public OutputConnection {
public:
    RtOutput(RtMidi::Api api, const std::string& client, unsigned index)
    {
        m_out = std::make_unique<RtMidiOut>(api, client);
        m_out->openPort(index, "out");
    }
    ~RtOutput() override
    {
        if (m_out)
            m_out->closePort();
    }
    void send(const unsigned char* data, size_t size) override
    {
        try {
            m_out->sendMessage(data, size);
        } catch (const RtMidiError& e) {
            throw TransportError(e.getMessage());
        }
    }

private:
    std::unique_ptr<RtMidiOut> m_out;
};

} // namespace

RtMidiTransport::RtMidiTransport(Api api, std::string clientName) : m_api(api), m_client(std::move(clientName))
{
    // Throws RtMidiError when the API cannot be opened (no ALSA sequencer).
    m_probeIn = std::make_unique<RtMidiIn>(rtApi(api), m_client + " probe");
    m_probeOut = std::make_unique<RtMidiOut>(rtApi(api), m_client + " probe");
    m_probeIn->setErrorCallback(&rtMidiToTrace, nullptr);
    m_probeOut->setErrorCallback(&rtMidiToTrace, nullptr);
}

RtMidiTransport::~RtMidiTransport() = default;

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
        const unsigned n = m_probeIn->getPortCount();
        for (unsigned i = 0; i < n; ++i)
            names.push_back(m_probeIn->getPortName(i));
    } catch (const RtMidiError&) {
    }
    return names;
}

std::vector<std::string> RtMidiTransport::rawOutputs()
{
    std::vector<std::string> names;
    try {
        const unsigned n = m_probeOut->getPortCount();
        for (unsigned i = 0; i < n; ++i)
            names.push_back(m_probeOut->getPortName(i));
    } catch (const RtMidiError&) {
    }
    return names;
}

unsigned RtMidiTransport::inputCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        return m_probeIn->getPortCount();
    } catch (const RtMidiError&) {
        return 0;
    }
}

bool RtMidiTransport::inputName(unsigned index, std::string& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto listed = listedPortNames(rawInputs());
    if (index >= listed.size() || listed[index].empty())
        return false;
    name = listed[index];
    return true;
}

unsigned RtMidiTransport::outputCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    try {
        return m_probeOut->getPortCount();
    } catch (const RtMidiError&) {
        return 0;
    }
}

bool RtMidiTransport::outputName(unsigned index, std::string& name)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto listed = listedPortNames(rawOutputs());
    if (index >= listed.size() || listed[index].empty())
        return false;
    name = listed[index];
    return true;
}

std::unique_ptr<InputConnection> RtMidiTransport::openInput(unsigned index, InputCallback callback)
{
    try {
        return std::make_unique<RtInput>(rtApi(m_api), m_client, index, std::move(callback));
    } catch (const RtMidiError& e) {
        throw TransportError(e.getMessage());
    }
}

std::unique_ptr<OutputConnection> RtMidiTransport::openOutput(unsigned index)
{
    try {
        // A send that the MIDI system holds (its queue towards a device
        // that stopped reading is full) holds the output's own thread.
        return std::make_unique<QueuedOutput>(std::make_unique<RtOutput>(rtApi(m_api), m_client, index));
    } catch (const RtMidiError& e) {
        throw TransportError(e.getMessage());
    }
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
