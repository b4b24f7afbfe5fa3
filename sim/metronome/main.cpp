// metronome-sim [--api jack|alsa] [--boot] [--hardware D.DD.DD] [--firmware D.DD.DD]
//               [--tempo-maps FILE.tpl] [--store-out FILE] [--fault KIND[=N]]... [--name NAME]
// Opens MIDI ports named like the device ("VireloscanHD") and answers the
// whole system-exclusive protocol. Prints "ready" on standard output once
// its ports exist; ends on SIGINT/SIGTERM or when the JACK server goes.
#include "base/ProgramHelp.h"
#include "sim/metronome/MetronomeDevice.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};
void onSignal(int)
{
    g_stop = true;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// ---- JACK: one client with an input and an output port ----

struct JackSide {
    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    jack_ringbuffer_t* fromHost = nullptr; // process -> main: uint32 size, bytes
    jack_ringbuffer_t* toHost = nullptr;   // main -> process
    sem_t arrived;
    std::atomic<bool> gone{false};
    // The stuck-input fault: the process callback stops returning, so the
    // JACK graph, and with it the host's output queue, stops draining.
    std::atomic<bool> inputStuck{false};
};

constexpr auto kStuckPoll = std::chrono::milliseconds(1);

int jackProcess(jack_nframes_t frames, void* arg)
{
    auto* j = static_cast<JackSide*>(arg);
    while (j->inputStuck && !g_stop && !j->gone)
        std::this_thread::sleep_for(kStuckPoll);
    void* inBuf = jack_port_get_buffer(j->in, frames);
    const uint32_t count = jack_midi_get_event_count(inBuf);
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t ev;
        if (jack_midi_event_get(&ev, inBuf, i) != 0)
            continue;
        const uint32_t size = static_cast<uint32_t>(ev.size);
        if (jack_ringbuffer_write_space(j->fromHost) < sizeof size + size)
            continue; // dropped: the main thread is far behind
        jack_ringbuffer_write(j->fromHost, reinterpret_cast<const char*>(&size), sizeof size);
        jack_ringbuffer_write(j->fromHost, reinterpret_cast<const char*>(ev.buffer), size);
        any = true;
    }
    if (any)
        sem_post(&j->arrived);

    void* outBuf = jack_port_get_buffer(j->out, frames);
    jack_midi_clear_buffer(outBuf);
    for (;;) {
        uint32_t size = 0;
        if (jack_ringbuffer_peek(j->toHost, reinterpret_cast<char*>(&size), sizeof size) != sizeof size)
            break;
        if (jack_ringbuffer_read_space(j->toHost) < sizeof size + size)
            break;
        // Whatever does not fit in this period goes out in the next one.
        if (jack_midi_max_event_size(outBuf) < size)
            break;
        jack_midi_data_t* data = jack_midi_event_reserve(outBuf, 0, size);
        if (!data)
            break;
        jack_ringbuffer_read_advance(j->toHost, sizeof size);
        jack_ringbuffer_read(j->toHost, reinterpret_cast<char*>(data), size);
    }
    return 0;
}

void jackShutdown(void* arg)
{
    auto* j = static_cast<JackSide*>(arg);
    j->gone = true;
    sem_post(&j->arrived);
}

int runJack(metronome::MetronomeDevice*& devicePtr, const std::string& name, int stuckAfter,
            const std::function<metronome::MetronomeDevice*(metronome::MetronomeDevice::Send)>& make)
{
    JackSide j;
    sem_init(&j.arrived, 0, 0);
    jack_status_t status{};
    // An open can fail with a communication error when a client of the same
    // name opens at the same moment on another server (JACK names the
    // socket it answers through by the client's name only); that one is
    // tried again a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        j.client =
            jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
        if (j.client || !(status & JackServerError) || (status & (JackServerFailed | JackNameNotUnique)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!j.client) {
        std::cerr << "metronome-sim: cannot open JACK client \"" << name << "\" (status 0x" << std::hex << status
                  << std::dec << "): is the JACK server running, or is another simulator there?\n";
        return 2;
    }
    j.in = jack_port_register(j.client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    j.out = jack_port_register(j.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    j.fromHost = jack_ringbuffer_create(1 << 18);
    j.toHost = jack_ringbuffer_create(1 << 18);
    if (!j.in || !j.out || !j.fromHost || !j.toHost) {
        std::cerr << "metronome-sim: cannot register JACK ports\n";
        jack_client_close(j.client);
        return 2;
    }
    jack_set_process_callback(j.client, jackProcess, &j);
    jack_on_shutdown(j.client, jackShutdown, &j);

    auto send = [&j](std::vector<uint8_t> bytes) {
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        while (jack_ringbuffer_write_space(j.toHost) < sizeof size + size && !g_stop && !j.gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        jack_ringbuffer_write(j.toHost, reinterpret_cast<const char*>(&size), sizeof size);
        jack_ringbuffer_write(j.toHost, reinterpret_cast<const char*>(bytes.data()), size);
    };
    devicePtr = make(send);
    if (jack_activate(j.client) != 0) {
        std::cerr << "metronome-sim: cannot activate the JACK client\n";
        jack_client_close(j.client);
        return 2;
    }
    std::cout << "ready: jack " << jack_get_client_name(j.client) << ":in " << jack_get_client_name(j.client) << ":out"
              << std::endl;

    int received = 0;
    j.inputStuck = stuckAfter == 0;
    std::vector<uint8_t> message;
    while (!g_stop && !j.gone) {
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += 100 * 1000 * 1000;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000;
        }
        sem_timedwait(&j.arrived, &deadline);
        for (;;) {
            uint32_t size = 0;
            if (jack_ringbuffer_peek(j.fromHost, reinterpret_cast<char*>(&size), sizeof size) != sizeof size)
                break;
            if (jack_ringbuffer_read_space(j.fromHost) < sizeof size + size)
                break;
            jack_ringbuffer_read_advance(j.fromHost, sizeof size);
            message.resize(size);
            jack_ringbuffer_read(j.fromHost, reinterpret_cast<char*>(message.data()), size);
            devicePtr->receive(message.data(), message.size());
            if (++received == stuckAfter) {
                std::cerr << "metronome-sim: input stuck after " << received << " messages" << std::endl;
                j.inputStuck = true;
            }
        }
    }
    if (!j.gone) {
        // Let queued replies leave before closing.
        for (int i = 0; i < 50 && jack_ringbuffer_read_space(j.toHost) > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        jack_deactivate(j.client);
        jack_client_close(j.client);
    }
    jack_ringbuffer_free(j.fromHost);
    jack_ringbuffer_free(j.toHost);
    return j.gone ? 1 : 0;
}

// ---- ALSA sequencer: virtual ports through RtMidi ----

struct AlsaQueue {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::vector<uint8_t>> messages;
    // The stuck-input fault: the callback stops returning, so nothing more
    // is read from the sequencer and its queue towards this client fills.
    std::atomic<bool> inputStuck{false};
};

void alsaCallback(double, std::vector<unsigned char>* message, void* user)
{
    auto* q = static_cast<AlsaQueue*>(user);
    while (q->inputStuck && !g_stop)
        std::this_thread::sleep_for(kStuckPoll);
    {
        std::lock_guard<std::mutex> lock(q->lock);
        q->messages.emplace_back(message->begin(), message->end());
    }
    q->cv.notify_one();
}

int runAlsa(metronome::MetronomeDevice*& devicePtr, const std::string& name, int stuckAfter,
            const std::function<metronome::MetronomeDevice*(metronome::MetronomeDevice::Send)>& make)
{
    AlsaQueue queue;
    queue.inputStuck = stuckAfter == 0;
    int received = 0;
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;
    try {
        in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, name, 1024);
        out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, name);
        in->ignoreTypes(false, true, true);
        in->setCallback(&alsaCallback, &queue);
        in->openVirtualPort(name + " MIDI 1");
        out->openVirtualPort(name + " MIDI 1");
    } catch (const RtMidiError& e) {
        std::cerr << "metronome-sim: ALSA sequencer: " << e.getMessage() << "\n";
        return 2;
    }
    std::mutex sendLock;
    devicePtr = make([&](std::vector<uint8_t> bytes) {
        std::lock_guard<std::mutex> lock(sendLock);
        out->sendMessage(bytes.data(), bytes.size());
    });
    std::cout << "ready: alsa " << name << std::endl;
    while (!g_stop) {
        std::vector<uint8_t> message;
        {
            std::unique_lock<std::mutex> lock(queue.lock);
            queue.cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return !queue.messages.empty(); });
            if (queue.messages.empty())
                continue;
            message = std::move(queue.messages.front());
            queue.messages.pop_front();
        }
        devicePtr->receive(message.data(), message.size());
        if (++received == stuckAfter) {
            std::cerr << "metronome-sim: input stuck after " << received << " messages" << std::endl;
            queue.inputStuck = true;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    std::string api = "alsa";
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        api = "jack";
    std::string name = "VireloscanHD";
    std::string storeOut;
    metronome::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--api" && value(v) && (v == "jack" || v == "alsa")) {
            api = v;
        } else if (a == "--boot") {
            options.boot = true;
        } else if (a == "--hardware" && value(v) && metronome::parseVersion(v, options.hardware)) {
        } else if (a == "--firmware" && value(v) && metronome::parseVersion(v, options.firmware)) {
        } else if (a == "--tempo-maps" && value(v)) {
            std::ifstream f(v, std::ios::binary);
            if (!f) {
                std::cerr << "metronome-sim: cannot read " << v << "\n";
                return 1;
            }
            options.tempoMaps.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        } else if (a == "--store-out" && value(v)) {
            storeOut = v;
        } else if (a == "--fault" && value(v)) {
            metronome::Fault fault{metronome::Fault::Silent};
            if (!metronome::parseFault(v, fault))
                return base::usageError("unknown fault " + v);
            options.faults.push_back(fault);
        } else if (a == "--name" && value(v)) {
            name = v;
        } else {
            return base::usageError("bad or incomplete option " + a);
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<metronome::MetronomeDevice> device;
    metronome::MetronomeDevice* raw = nullptr;
    auto make = [&](metronome::MetronomeDevice::Send send) {
        device = std::make_unique<metronome::MetronomeDevice>(options, std::move(send));
        device->setLog([](const std::string& line) { std::cerr << "metronome-sim: " << line << std::endl; });
        device->setStore([&storeOut](const std::string& kind, const std::vector<uint8_t>& bytes) {
            if (storeOut.empty())
                return;
            if (!writeFileAtomically(storeOut, bytes))
                std::cerr << "metronome-sim: cannot write " << storeOut << "\n";
            else
                std::cerr << "metronome-sim: " << kind << " written to " << storeOut << std::endl;
        });
        return device.get();
    };
    const int stuckAfter = metronome::stuckInputAfter(options.faults);
    const int rc = api == "jack" ? runJack(raw, name, stuckAfter, make) : runAlsa(raw, name, stuckAfter, make);
    if (device) {
        const auto& s = device->stats();
        std::cerr << "metronome-sim: pages received " << s.pagesReceived << ", accepted " << s.pagesAccepted
                  << ", refused " << s.pagesRefused << ", sent " << s.pagesSent << ", host nacks " << s.nacksReceived
                  << std::endl;
    }
    return rc;
}
