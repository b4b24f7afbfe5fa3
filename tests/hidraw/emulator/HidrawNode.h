#pragma once
// One emulated /dev/hidrawN node: what the kernel's hidraw driver and the
// USB HID class driver do for the program that opened it, served from the
// simulated pedal.
//
// - ioctls: the report descriptor and its size, the raw info, name, phys and
//   uniq strings, and GET_REPORT for input reports (a control transfer to the
//   pedal); feature and output-report ioctls the pedal does not have stall.
// - write: one output report (report ID 0 and the 64-byte frame).
// - read and poll: the interrupt-in pipe. The node is a pseudo-terminal that
//   umockdev made; umockdev passes read() to the handler but leaves poll()
//   to the kernel, so poll() only wakes on bytes in the terminal. When the
//   pedal has a reply ready, one doorbell byte goes into the terminal's
//   master side (ring); the read that follows takes the doorbell and answers
//   with the pedal's reply. GET_REPORT and reads take replies from the same
//   queue, first come first served, as the simulator hands them out. A read
//   of a node whose device has gone fails with EIO, as hidraw's does.
//
// The handlers run on umockdev's worker thread; everything else may be
// called from any thread.
#include "sim/pedal/SharedPedal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace hidraw_emu {

struct NodeFaults {
    // Every GET_REPORT or write takes this long and then fails with
    // ETIMEDOUT, as against a USB device that stopped answering (the kernel
    // gives a control or interrupt transfer five seconds).
    int stallGetReportMs = 0;
    int stallWriteMs = 0;
};

struct NodeIdentity {
    std::string devnode; // "/dev/hidraw0"
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string name;
    std::string phys;
    std::string uniq;
};

class HidrawNode {
public:
    HidrawNode(std::shared_ptr<sim::SharedPedal> pedal, std::uint32_t generation, NodeIdentity identity,
               NodeFaults faults);
    ~HidrawNode();
    HidrawNode(const HidrawNode&) = delete;
    HidrawNode& operator=(const HidrawNode&) = delete;

    UMockdevIoctlBase* handler() const { return m_handler; }
    // The master side of the node's pseudo-terminal, once the node exists.
    void setPtyMaster(int fd) { m_ptyMaster = fd; }
    const NodeIdentity& identity() const { return m_identity; }
    std::uint32_t generation() const { return m_generation; }

    // Files open on the node right now.
    int openCount() const { return m_openCount; }
    // The device left: every later ioctl and write fails with ENODEV, reads
    // with EIO, and a reader waiting in poll() wakes.
    void disconnect();
    bool connected() const { return m_connected; }
    // Makes the node readable when the pedal has a reply ready and no
    // doorbell is waiting already.
    void ring();

    // What the programs did that a real hidraw node would not take well;
    // written to standard error as "hidraw-pedal: finding: ...".
    static void finding(const std::string& text);

private:
    static int onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self);
    static int onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self);
    static int onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self);
    static void onConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self);
    static void onVanished(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self);

    void ioctl(UMockdevIoctlClient* client);
    void getReport(UMockdevIoctlClient* client, unsigned long request);
    void write(UMockdevIoctlClient* client);
    void read(UMockdevIoctlClient* client);
    // Completes after `delayMs` on the worker thread's main context.
    void completeLater(UMockdevIoctlClient* client, int delayMs, long result, int error);

    std::shared_ptr<sim::SharedPedal> m_pedal;
    std::uint32_t m_generation;
    NodeIdentity m_identity;
    NodeFaults m_faults;
    std::atomic<int> m_ptyMaster{-1};
    UMockdevIoctlBase* m_handler;
    std::atomic<int> m_openCount{0};
    std::atomic<bool> m_connected{true};
    std::atomic<bool> m_doorbell{false};
    std::uint32_t m_doorbellAt = 0; // the pump's own
};

} // namespace hidraw_emu
