// The JACK transport's ports are connected to the chosen port alone, on a
// private JACK server (JACK_DEFAULT_SERVER, set by ctest): choosing another
// port takes the first one's connection away, on either side.
#include "tempolor/midi/JackTransport.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tempolor::midi::JackTransport;

namespace {

// JACK makes a change of connections effective some process cycles after
// the call returns.
bool within2s(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A client of the test's own, with two MIDI ports each way.
class Peer {
public:
    Peer()
    {
        client = jack_client_open("qz-ports-peer", JackNoStartServer, nullptr);
        if (!client)
            return;
        for (const char* name : {"a-out", "b-out"})
            jack_port_register(client, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        for (const char* name : {"a-in", "b-in"})
            jack_port_register(client, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        // A client without a process callback holds up the graph's every
        // cycle once its ports are connected to a client with one.
        jack_set_process_callback(
            client, [](jack_nframes_t, void*) { return 0; }, nullptr);
        jack_activate(client);
    }
    ~Peer()
    {
        if (client)
            jack_client_close(client);
    }
    jack_client_t* client = nullptr;
};

// The index of `name` in the transport's list of one side.
int indexOf(JackTransport& t, bool inputs, const std::string& name)
{
    const unsigned n = inputs ? t.inputCount() : t.outputCount();
    for (unsigned i = 0; i < n; ++i) {
        std::string listed;
        if ((inputs ? t.inputName(i, listed) : t.outputName(i, listed)) && listed == name)
            return static_cast<int>(i);
    }
    return -1;
}

struct Side {
    bool inputs;
    const char* first;
    const char* second;
    const char* ownPort;
};

// The first port is chosen in the window, or connected by another client
// (a patchbay) before the transport opens any port.
TEST(JackPorts, ChoosingAPortLeavesOnlyThatOne)
{
    Peer peer;
    ASSERT_NE(peer.client, nullptr) << "no JACK server";
    const Side sides[] = {
        {true, "qz-ports-peer:a-out", "qz-ports-peer:b-out", "qz-ports-test:in"},
        {false, "qz-ports-peer:a-in", "qz-ports-peer:b-in", "qz-ports-test:out"},
    };
    for (const bool firstByPeer : {false, true}) {
        JackTransport transport("qz-ports-test");
        for (const Side& side : sides) {
            SCOPED_TRACE(std::string(side.ownPort) + (firstByPeer ? ", first connected by the peer" : ""));
            jack_port_t* first = jack_port_by_name(peer.client, side.first);
            jack_port_t* second = jack_port_by_name(peer.client, side.second);
            ASSERT_TRUE(first && second);
            // Held open: a connection closed takes its port's connection away.
            std::vector<std::unique_ptr<tempolor::midi::InputConnection>> inputs;
            std::vector<std::unique_ptr<tempolor::midi::OutputConnection>> outputs;
            auto open = [&](const char* name) {
                const int index = indexOf(transport, side.inputs, name);
                ASSERT_GE(index, 0) << name << " is not listed";
                if (side.inputs)
                    inputs.push_back(transport.openInput(static_cast<unsigned>(index),
                                                         [](const unsigned char*, size_t, uint32_t) {}));
                else
                    outputs.push_back(transport.openOutput(static_cast<unsigned>(index)));
            };
            // Seen from the peer's own ports.
            auto onlyThrough = [&](jack_port_t* port, jack_port_t* other) {
                return jack_port_connected_to(port, side.ownPort) && jack_port_connected(other) == 0;
            };

            if (firstByPeer)
                ASSERT_EQ(side.inputs ? jack_connect(peer.client, side.first, side.ownPort)
                                      : jack_connect(peer.client, side.ownPort, side.first),
                          0);
            else
                open(side.first);
            ASSERT_TRUE(within2s([&] { return onlyThrough(first, second); }));
            open(side.second);
            EXPECT_TRUE(within2s([&] { return onlyThrough(second, first); }))
                << side.first << " still connected: " << jack_port_connected(first);
        }
    }
}

} // namespace
