#include "tests/hidraw/emulator/EmulatedPedal.h"

#include "tests/hidraw/emulator/PedalSysfs.h"

#include <umockdev.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace hidraw_emu {
namespace {

constexpr int kFollowSliceMs = 50;
constexpr int kPumpSliceMs = 1;
constexpr auto kStopBound = std::chrono::seconds(2);

std::string identityText(std::uint16_t vendor, std::uint16_t product)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor, product);
    return text;
}

} // namespace

EmulatedPedal::EmulatedPedal(std::shared_ptr<sim::SharedPedal> pedal, EmulatedPedalOptions options)
    : m_pedal(std::move(pedal)), m_options(std::move(options)), m_testbed(umockdev_testbed_new())
{
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    m_root = root;
    g_free(root);
}

EmulatedPedal::~EmulatedPedal()
{
    m_stopping = true;
    m_pedal->wakeAll();
    m_follower.stop(kStopBound);
    m_pumper.stop(kStopBound);
    {
        std::lock_guard lock(m_lock);
        if (m_node)
            m_node->disconnect();
    }
    // Removes the whole test bed folder.
    g_object_unref(m_testbed);
}

std::string EmulatedPedal::rootDir() const
{
    return m_root;
}

void EmulatedPedal::start()
{
    {
        std::lock_guard lock(m_lock);
        Shown now = modelState();
        if (now.plugged)
            addNode(now);
        m_shown = now;
    }
    m_follower = base::WorkerThread("hidraw follower", [this] { follow(); });
    m_pumper = base::WorkerThread("hidraw pump", [this] { pump(); });
}

EmulatedPedal::Shown EmulatedPedal::modelState()
{
    Shown s;
    auto interfaces = m_pedal->interfaces();
    if (interfaces.empty())
        return s;
    s.plugged = true;
    s.productId = interfaces.front().productId;
    s.generation = m_pedal->open(interfaces.front(), 0).value_or(0);
    return s;
}

void EmulatedPedal::follow()
{
    std::uint64_t seen = m_pedal->changeCount();
    while (!m_stopping) {
        seen = m_pedal->waitForChange(seen, kFollowSliceMs);
        std::lock_guard lock(m_lock);
        Shown now = modelState();
        if (now == m_shown)
            continue;
        if (m_shown.plugged)
            removeNode();
        if (now.plugged)
            addNode(now);
        m_shown = now;
    }
}

void EmulatedPedal::pump()
{
    // The host polls the interrupt-in pipe of an opened device all the time:
    // a reply the pedal has ready makes the node readable.
    while (!m_stopping) {
        std::shared_ptr<HidrawNode> node;
        {
            std::lock_guard lock(m_lock);
            node = m_node;
        }
        if (node)
            node->ring();
        std::this_thread::sleep_for(std::chrono::milliseconds(kPumpSliceMs));
    }
}

void EmulatedPedal::addNode(const Shown& state)
{
    PedalSysfsIdentity id;
    id.vendorId = sim::kPedalVendor;
    id.productId = state.productId;
    id.deviceNumber = m_nextDeviceNumber++;
    id.hidrawIndex = m_nextIndex++;
    id.serial = m_options.serial;
    m_usbPath = usbDevicePath(id);
    m_hidPath = hidDevicePath(id);
    m_hidrawPath = hidrawDevicePath(id);
    const std::string devnode = hidrawNode(id);

    // The handler is in place before the node appears: a program that opens
    // it on the add uevent must reach it (umockdev ends a program that opens
    // an emulated node without one).
    NodeIdentity identity{devnode, id.vendorId, id.productId, pedalHidName(), "usb-0000:00:14.0-1/input0", id.serial};
    auto node = std::make_shared<HidrawNode>(m_pedal, state.generation, identity, m_options.faults);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed, devnode.c_str(), node->handler(), &error)) {
        std::fprintf(stderr, "hidraw-pedal: cannot serve %s: %s\n", devnode.c_str(), error ? error->message : "?");
        if (error)
            g_error_free(error);
        return;
    }
    // Added with its add uevents, parents first: this process runs under
    // umockdev's preload, which makes the test bed announce what it adds.
    if (!umockdev_testbed_add_from_string(m_testbed, pedalDescription(id).c_str(), &error)) {
        std::fprintf(stderr, "hidraw-pedal: cannot add the device: %s\n", error ? error->message : "?");
        if (error)
            g_error_free(error);
        return;
    }
    node->setPtyMaster(umockdev_testbed_get_dev_fd(m_testbed, devnode.c_str()));
    m_node = std::move(node);
    // The node is a link to the pseudo-terminal; its mode is the terminal's.
    ::chmod((m_root + devnode).c_str(), m_options.nodeMode);
    if (m_options.openToAllUsers)
        openToAllUsers();
    if (onEvent)
        onEvent("add " + devnode + " " + identityText(id.vendorId, id.productId));
}

void EmulatedPedal::removeNode()
{
    if (!m_node)
        return;
    // As the kernel: the driver lets go of the node, then each device from
    // the node up announces its removal and leaves sysfs.
    m_node->disconnect();
    const std::string devnode = m_node->identity().devnode;
    const std::string interfacePath = std::filesystem::path(m_hidPath).parent_path().string();
    bool first = true;
    for (const std::string& path : {m_hidrawPath, m_hidPath, interfacePath, m_usbPath}) {
        umockdev_testbed_uevent(m_testbed, path.c_str(), "remove");
        if (first && m_options.removeLagMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_options.removeLagMs));
        first = false;
        umockdev_testbed_remove_device(m_testbed, path.c_str());
    }
    // The handler stays attached: a program that still holds the old node
    // keeps talking to it and must see it dead, not vanish.
    m_retired.push_back(std::move(m_node));
    if (onEvent)
        onEvent("remove " + devnode);
}

void EmulatedPedal::openToAllUsers()
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    // World-writable like /tmp: a program's uevent socket is created here.
    fs::permissions(m_root, fs::perms::all | fs::perms::sticky_bit, ignored);
    for (auto it = fs::recursive_directory_iterator(m_root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        const fs::path& p = it->path();
        if (it->is_symlink(ignored))
            continue; // the node and sysfs links: their targets keep their own modes
        if (it->is_directory(ignored))
            fs::permissions(p,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                            ignored);
        else if (it->is_socket(ignored))
            fs::permissions(p, fs::perms::all, ignored);
        else
            fs::permissions(p, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add, ignored);
    }
}

} // namespace hidraw_emu
