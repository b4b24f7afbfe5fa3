#pragma once
// An in-process MidiTransport: one input and one output port, both named
// like the device ("VireloscanHD"), wired to a device function. Everything
// moves through one delivery thread, in order: bytes the host sends go to
// the device function there, and bytes the device sends (deviceSend) reach
// the host's input callback there, as a driver's callback thread would.
#include "tempolor/midi/MidiTransport.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tempolor::midi {

class LoopbackTransport : public MidiTransport, public std::enable_shared_from_this<LoopbackTransport> {
public:
    using DeviceFunction = std::function<void(const std::vector<uint8_t>& fromHost)>;

    explicit LoopbackTransport(std::string portName = "VireloscanHD");
    ~LoopbackTransport() override;

    void setDevice(DeviceFunction device);
    // Queues bytes from the device to the host (any thread).
    void deviceSend(std::vector<uint8_t> bytes);
    // Ports present or gone (a device unplugged).
    void setPresent(bool present);
    // Extra ports listed before the device's ones; an empty name lists as
    // a port whose name cannot be read.
    void setExtraPorts(std::vector<std::string> names);
    // Waits until nothing is queued or being delivered.
    void waitIdle();
    // Host sends for which `which` is true stop in the send, as on a MIDI
    // system that no longer takes messages, until releaseSends (or, so that
    // a test of a program that waits for them ends, kHoldLimit).
    static constexpr std::chrono::seconds kHoldLimit{10};
    void holdSends(std::function<bool(const std::vector<uint8_t>&)> which);
    void releaseSends();
    int sendsHeld() const;     // sends stopped right now
    bool holdTimedOut() const; // a held send was let go by kHoldLimit
    // The port indexes the host opened, in order.
    std::vector<unsigned> openedInputs() const;
    std::vector<unsigned> openedOutputs() const;
    // Every message the host sent, in order.
    std::vector<std::vector<uint8_t>> hostMessages() const;

    std::string apiName() const override { return "loopback"; }
    unsigned inputCount() override;
    bool inputName(unsigned index, std::string& name) override;
    unsigned outputCount() override;
    bool outputName(unsigned index, std::string& name) override;
    std::unique_ptr<InputConnection> openInput(unsigned index, InputCallback callback) override;
    std::unique_ptr<OutputConnection> openOutput(unsigned index) override;

    // Used by the connections.
    void hostSend(const unsigned char* data, size_t size);
    void detachInput();

private:
    struct Item {
        bool toDevice;
        std::vector<uint8_t> bytes;
    };
    void run();
    bool portValid(unsigned index);

    std::string m_name;
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::condition_variable m_idleCv;
    std::deque<Item> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    bool m_present = true;
    std::vector<std::string> m_extra;
    DeviceFunction m_device;
    std::mutex m_callbackLock; // held while the host's callback runs
    InputCallback m_input;
    std::vector<std::vector<uint8_t>> m_sent;
    std::vector<unsigned> m_openedInputs, m_openedOutputs;
    mutable std::mutex m_holdLock;
    std::condition_variable m_holdCv;
    std::function<bool(const std::vector<uint8_t>&)> m_hold;
    int m_heldNow = 0;
    bool m_holdTimedOut = false;
    std::thread m_thread;
};

} // namespace tempolor::midi
