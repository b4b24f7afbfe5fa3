/*
 * Declares the MIDI device layer used by the MIDI service: its exceptions, a receiver interface
 * for incoming data, long and short message classes, and input and output devices that each hold
 * one connection of a shared MidiTransport. Messages send themselves through CMIDIOutDevice, and
 * CMIDIInDevice calls its attached CMIDIReceiver from the transport's callback thread. The device
 * state and receiver fields are atomic because that thread reads them while the owning thread
 * opens, starts, stops and closes. The input buffer queue and the output connection are each
 * guarded by their own mutex.
 */
#pragma once
// The MIDI device layer over a MidiTransport. Off Windows there
// are no driver buffer headers to recycle on a worker thread: the header
// queue holds the input buffers handed to the device (one-shot, recycled as
// soon as a message fills them) and output bytes are copied by the
// transport, so no worker threads are started.
#include "tempolor/midi/MidiTransport.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace tempolor::midi {

// Fixed 32-bit width, used for packed short messages, byte counts and time stamps.
typedef uint32_t DWORD;

// Exceptions; their texts are what callers show or log.
class CMIDIInException : public std::exception {
public:
    // Only the first 128 characters of the driver text are kept, here and in CMIDIOutException.
    explicit CMIDIInException(const std::string& driverText) : m_text(driverText.substr(0, 128)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};
class CMIDIOutException : public std::exception {
public:
    explicit CMIDIOutException(const std::string& driverText) : m_text(driverText.substr(0, 128)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};
// Thrown by the device constructors when they are given no transport.
class CMIDIInEventFailure : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "Unable to create a signalling event for CMIDIInDevice object.";
    }
};
class CMIDIOutEventFailure : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "Unable to create a signalling event for CMIDIOutDevice object.";
    }
};
// Deriving from std::bad_alloc lets a handler for bad_alloc also catch these.
class CMIDIInMemFailure : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "Memory allocation within a CMIDIInDevice object failed."; }
};
class CMIDIOutMemFailure : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "Memory allocation within a CMIDIOutDevice object failed."; }
};
class CLongMsgIndexOutOfBounds : public std::exception {
public:
    const char* what() const noexcept override { return "Index to CLongMsg object is out of bounds."; }
};

// The device calls these on the transport's callback thread; the buffer passed to onSysExData is
// one the owner queued itself.
class CMIDIReceiver {
public:
    virtual ~CMIDIReceiver() = default;
    virtual void onSysExData(char* bytes, DWORD recorded, DWORD timeStamp) = 0;
    virtual void onShortData(DWORD message, DWORD timeStamp) = 0;
    virtual void onSysExError(char* bytes, DWORD recorded, DWORD timeStamp) = 0;
    virtual void onShortError(DWORD message, DWORD timeStamp) = 0;
};

class CMIDIOutDevice;

class CMIDIMsg {
public:
    virtual ~CMIDIMsg() = default;
    virtual void sendTo(CMIDIOutDevice& out) = 0;
    virtual DWORD length() const = 0;
    virtual const char* bytes() const = 0;
};

// Owns a heap copy of its bytes, and copies are deep, so each message can be sent independently.
class CLongMsg : public CMIDIMsg {
public:
    CLongMsg() = default;
    CLongMsg(const char* bytes, int length) { assign(bytes, length); }
    CLongMsg(const CLongMsg& other) { assign(other.m_bytes.get(), other.m_length); }
    CLongMsg& operator=(const CLongMsg& other)
    {
        if (this != &other)
            assign(other.m_bytes.get(), other.m_length);
        return *this;
    }
    void assign(const char* bytes, int length);
    char& operator[](int index);
    char operator[](int index) const;
    void sendTo(CMIDIOutDevice& out) override;
    DWORD length() const override { return static_cast<DWORD>(m_length); }
    const char* bytes() const override { return m_bytes.get(); }

private:
    // Null exactly when m_length is 0.
    std::unique_ptr<char[]> m_bytes;
    int m_length = 0;
};

class CShortMsg : public CMIDIMsg {
public:
    CShortMsg(DWORD packed, DWORD timeStamp);
    CShortMsg(uint8_t status, uint8_t data1, uint8_t data2, DWORD timeStamp);
    CShortMsg(uint8_t command, uint8_t channel, uint8_t data1, uint8_t data2, DWORD timeStamp);
    void sendTo(CMIDIOutDevice& out) override;
    // Always 3, even though sendShort may put only one or two bytes on the wire.
    DWORD length() const override { return 3; }
    const char* bytes() const override { return m_bytes; }
    DWORD message() const { return m_message; }
    DWORD runningStatusMessage() const { return m_runningStatus; }
    DWORD timeStamp() const { return m_timeStamp; }

private:
    DWORD m_timeStamp = 0;
    DWORD m_message = 0;
    DWORD m_runningStatus = 0;
    // The packed bytes, low byte first, with no terminating zero.
    char m_bytes[3] = {};
};

class CMIDIInDevice {
public:
    // portOpen is true for both OPENED and RECORDING; sysex is delivered only while RECORDING.
    enum State { CLOSED = 0, OPENED = 1, RECORDING = 2 };

    CMIDIInDevice();
    explicit CMIDIInDevice(std::shared_ptr<MidiTransport> transport);
    ~CMIDIInDevice();
    CMIDIInDevice(const CMIDIInDevice&) = delete;
    CMIDIInDevice& operator=(const CMIDIInDevice&) = delete;

    void openPort(int index);
    void closePort();
    void queueSysExBuffer(char* buffer, int size);
    void startInput();
    void stopInput();
    // Returns the receiver it replaces; passing null detaches.
    CMIDIReceiver* attachReceiver(CMIDIReceiver* receiver);
    bool portOpen() const { return m_state != CLOSED; }
    bool inputRunning() const { return m_state == RECORDING; }
    int queuedBuffers() const;

private:
    // A caller-owned buffer and its size; the queue never frees data.
    struct Header {
        char* data;
        int size;
    };
    void onMessage(const unsigned char* data, size_t size, uint32_t timeStamp);
    void releaseAllHeaders();

    std::shared_ptr<MidiTransport> m_transport;
    std::unique_ptr<InputConnection> m_connection;
    // Atomic because the transport callback reads it while another thread starts or stops input.
    std::atomic<int> m_state{CLOSED};
    std::atomic<CMIDIReceiver*> m_receiver{nullptr};
    mutable std::mutex m_queueLock; // the header queue's critical section
    // A FIFO of buffers: queueSysExBuffer adds at the back, and each delivery takes one from the
    // front.
    std::deque<Header> m_headers;
};

class CMIDIOutDevice {
public:
    enum State { CLOSED = 0, OPENED = 1 };

    CMIDIOutDevice();
    explicit CMIDIOutDevice(std::shared_ptr<MidiTransport> transport);
    ~CMIDIOutDevice();
    CMIDIOutDevice(const CMIDIOutDevice&) = delete;
    CMIDIOutDevice& operator=(const CMIDIOutDevice&) = delete;

    void openPort(int index);
    void closePort();
    void sendShort(DWORD message);
    void sendLong(const char* bytes, DWORD count);
    // Reads the atomic state without taking the send lock.
    bool portOpen() const { return m_state == OPENED; }
    // Why the last openPort left the port closed (the driver's text).
    const std::string& openError() const { return m_openError; }

private:
    std::shared_ptr<MidiTransport> m_transport;
    std::unique_ptr<OutputConnection> m_connection;
    // Changed only under m_sendLock, but also read without the lock as a quick check.
    std::atomic<int> m_state{CLOSED};
    // Callers on three threads (main, transfer, input callback); held only
    // while a message is handed to the connection, which on the MIDI
    // systems only queues it (QueuedOutput).
    std::mutex m_sendLock;
    // Empty after a successful open; written only by openPort.
    std::string m_openError;
};

} // namespace tempolor::midi
