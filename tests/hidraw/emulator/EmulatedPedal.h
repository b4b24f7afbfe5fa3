#pragma once
// The simulated pedal behind real hidraw nodes: a umockdev test bed whose
// sysfs tree, /dev nodes and uevents follow the pedal model. Plugging,
// unplugging and every re-enumeration of the model (its update-mode switch
// and back) become remove and add uevents and a fresh node, as the kernel
// makes them. The pedal's replies answer GET_REPORT and reads of the
// interrupt-in pipe alike (see HidrawNode).
//
// Programs see the test bed when started with
// LD_PRELOAD=libumockdev-preload.so.0 and UMOCKDEV_DIR=rootDir().
#include "base/WorkerThread.h"
#include "tests/hidraw/emulator/HidrawNode.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace hidraw_emu {

struct EmulatedPedalOptions {
    NodeFaults faults;
    // The node's file mode (the pseudo-terminal behind it).
    unsigned nodeMode = 0666;
    // Let every user reach the test bed (its tree, its sockets), so that a
    // program run as another user meets only the node's own mode.
    bool openToAllUsers = false;
    // Time between a device's remove uevents and its leaving sysfs. The
    // kernel sends the uevent before it deletes the directory; a lag makes
    // that window wide enough to test a reader against.
    int removeLagMs = 0;
    // The USB serial number (HID_UNIQ).
    std::string serial = "QZ0001";
};

class EmulatedPedal {
public:
    EmulatedPedal(std::shared_ptr<sim::SharedPedal> pedal, EmulatedPedalOptions options);
    ~EmulatedPedal();
    EmulatedPedal(const EmulatedPedal&) = delete;
    EmulatedPedal& operator=(const EmulatedPedal&) = delete;

    std::string rootDir() const;
    // Lines that say what happened ("add /dev/hidraw0 2368:0003"), for logs.
    std::function<void(const std::string&)> onEvent;

    // Follows the model from now on (call once, after onEvent is set).
    void start();

private:
    struct Shown {
        bool plugged = false;
        std::uint16_t productId = 0;
        std::uint32_t generation = 0;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void follow();
    void pump();
    Shown modelState();
    void addNode(const Shown& state);
    void removeNode();
    void openToAllUsers();

    std::shared_ptr<sim::SharedPedal> m_pedal;
    EmulatedPedalOptions m_options;
    UMockdevTestbed* m_testbed;
    std::string m_root;

    std::mutex m_lock; // guards m_node and m_shown
    std::shared_ptr<HidrawNode> m_node;
    std::vector<std::shared_ptr<HidrawNode>> m_retired; // alive until the end: old clients still talk to them
    Shown m_shown;
    int m_nextIndex = 0;
    int m_nextDeviceNumber = 2;
    std::string m_usbPath;
    std::string m_hidPath;
    std::string m_hidrawPath;

    std::atomic<bool> m_stopping{false};
    base::WorkerThread m_follower;
    base::WorkerThread m_pumper;
};

} // namespace hidraw_emu
