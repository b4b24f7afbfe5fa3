#include "tempolor/midi/RtMidiTransport.h"

#include "tempolor/midi/PortNames.h"

#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace tempolor::midi {
namespace {

constexpr int kJackSettleMs = 30;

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
        if (api == RtMidi::UNIX_JACK) {
            // A JACK connection takes effect at a later process cycle; a
            // message sent before then is lost. Give the graph a few cycles.
            std::this_thread::sleep_for(std::chrono::milliseconds(kJackSettleMs));
        }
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
}

RtMidiTransport::~RtMidiTransport() = default;

std::shared_ptr<MidiTransport> RtMidiTransport::createDefault()
{
    const char* env = std::getenv("TEMPOLOR_MIDI_API");
    const std::string wanted = env ? env : "";
    if (wanted != "jack" && access("/dev/snd/seq", R_OK | W_OK) == 0) {
        try {
            return std::make_shared<RtMidiTransport>(Api::Alsa);
        } catch (const RtMidiError&) {
        }
    }
    try {
        return std::make_shared<RtMidiTransport>(Api::Jack);
    } catch (const RtMidiError&) {
        return nullptr;
    }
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
        return std::make_unique<RtOutput>(rtApi(m_api), m_client, index);
    } catch (const RtMidiError& e) {
        throw TransportError(e.getMessage());
    }
}

// ---- the default transport ----

namespace {
std::mutex g_defaultLock;
std::shared_ptr<MidiTransport> g_default;
bool g_defaultSet = false;
} // namespace

std::shared_ptr<MidiTransport> defaultTransport()
{
    std::lock_guard<std::mutex> lock(g_defaultLock);
    if (!g_defaultSet) {
        g_default = RtMidiTransport::createDefault();
        g_defaultSet = true;
    }
    return g_default;
}

void setDefaultTransport(std::shared_ptr<MidiTransport> transport)
{
    std::lock_guard<std::mutex> lock(g_defaultLock);
    g_default = std::move(transport);
    g_defaultSet = true;
}

} // namespace tempolor::midi
