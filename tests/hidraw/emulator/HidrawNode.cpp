/*
 * Serves one emulated /dev/hidraw node: umockdev hands each ioctl, read and write a program makes
 * on the node to this handler as a GObject signal, and the handler answers from the shared pedal
 * model for the generation the node was made for. Reads work through a doorbell. When the model
 * has a reply due, ring() writes one byte to the pseudo-terminal behind the node, which makes the
 * node readable. The client's read consumes that byte, and the read handler puts the pedal's frame
 * in its place. After disconnect() every request fails, while fault options can hold GET_REPORT or
 * a write for a set time before it fails with ETIMEDOUT.
 */
#include "tests/hidraw/emulator/HidrawNode.h"

#include "base/MonotonicClock.h"
#include "tests/hidraw/emulator/PedalSysfs.h"

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace hidraw_emu {
namespace {

// Reads hand back a frame of this size: the report without its leading ID byte, unlike GET_REPORT,
// which keeps the ID byte.
constexpr std::size_t kFrameSize = sim::kReportSize - 1; // a report without its ID byte
constexpr std::size_t kMaxWrite = 4096;                  // hidraw's HID_MAX_BUFFER_SIZE
// BUS_USB's value in linux/input.h, reported as the bus type by HIDIOCGRAWINFO.
constexpr unsigned kBusUsb = 3;
// A doorbell byte still unread after this many milliseconds is written again by ring().
constexpr std::uint32_t kDoorbellRenewMs = 100;

// The memory an ioctl argument points to, fetched from the client; changes
// to it go back when the ioctl completes.
class ArgMemory {
public:
    // Resolves the client's pointer argument as a buffer of size bytes. If that fails, the error
    // is dropped and the object tests false, so callers answer EFAULT or EINVAL.
    ArgMemory(UMockdevIoctlClient* client, std::size_t size)
    {
        GError* error = nullptr;
        m_data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, &error);
        if (error)
            g_error_free(error);
    }
    ~ArgMemory()
    {
        if (m_data)
            g_object_unref(m_data);
    }
    ArgMemory(const ArgMemory&) = delete;
    ArgMemory& operator=(const ArgMemory&) = delete;

    explicit operator bool() const { return m_data != nullptr; }
    std::uint8_t* bytes() { return m_data->data; }
    std::size_t size() const { return static_cast<std::size_t>(m_data->data_len); }

private:
    UMockdevIoctlData* m_data = nullptr;
};

// Owned by the timeout source that carries it; completeDelayed frees it and releases the client
// reference it holds.
struct DelayedCompletion {
    UMockdevIoctlClient* client;
    long result;
    int error;
};

// Runs once: returning G_SOURCE_REMOVE stops the timer, and the unref balances the g_object_ref
// taken in completeLater.
gboolean completeDelayed(gpointer data)
{
    auto* delayed = static_cast<DelayedCompletion*>(data);
    umockdev_ioctl_client_complete(delayed->client, delayed->result, delayed->error);
    g_object_unref(delayed->client);
    delete delayed;
    return G_SOURCE_REMOVE;
}

// Copies a string ioctl's answer: the text and its terminating zero, cut to
// the caller's buffer; the result is the bytes copied.
long answerString(UMockdevIoctlClient* client, unsigned long request, const std::string& text)
{
    // The room is the size encoded in the request. With HIDIOCGRAWNAME(256) and an 11-character
    // name, 12 bytes are copied; a text of 256 or more characters is cut with no terminating zero.
    const std::size_t room = _IOC_SIZE(request);
    ArgMemory memory(client, room);
    if (!memory)
        return -EFAULT;
    const std::size_t length = std::min(text.size() + 1, room);
    std::memcpy(memory.bytes(), text.c_str(), length);
    return static_cast<long>(length);
}

} // namespace

// Each signal carries this as its data, so the destructor must disconnect them before the node
// goes away.
HidrawNode::HidrawNode(std::shared_ptr<sim::SharedPedal> pedal, std::uint32_t generation, NodeIdentity identity,
                       NodeFaults faults)
    : m_pedal(std::move(pedal)), m_generation(generation), m_identity(std::move(identity)), m_faults(faults),
      m_handler(umockdev_ioctl_base_new())
{
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(onIoctl), this);
    g_signal_connect(m_handler, "handle-read", G_CALLBACK(onRead), this);
    g_signal_connect(m_handler, "handle-write", G_CALLBACK(onWrite), this);
    g_signal_connect(m_handler, "client-connected", G_CALLBACK(onConnected), this);
    g_signal_connect(m_handler, "client-vanished", G_CALLBACK(onVanished), this);
}

HidrawNode::~HidrawNode()
{
    g_signal_handlers_disconnect_by_data(m_handler, this);
    g_object_unref(m_handler);
}

void HidrawNode::finding(const std::string& text)
{
    std::fprintf(stderr, "hidraw-pedal: finding: %s\n", text.c_str());
    std::fflush(stderr);
}

void HidrawNode::disconnect()
{
    // The exchange makes repeated calls harmless: only the first one writes the wake byte.
    if (!m_connected.exchange(false))
        return;
    // A reader in poll() wakes on this byte; its read then fails with EIO
    // (the read handler answers it, the byte itself is never read).
    const std::uint8_t wake = 0;
    ssize_t ignored = ::write(m_ptyMaster, &wake, 1);
    (void)ignored;
}

void HidrawNode::ring()
{
    // Nothing is rung while the node is dead or while no client has it open.
    if (!m_connected || m_openCount == 0)
        return;
    const std::uint32_t now = base::monotonicMs();
    // A doorbell nobody took within a while may have gone with the terminal's
    // input when its last opener closed it: ring again. A spare doorbell
    // costs one empty read.
    if (m_doorbell && base::elapsedMs(m_doorbellAt, now) < kDoorbellRenewMs)
        return;
    // The signed difference survives the wrap of the 32-bit millisecond clock. With now at
    // 0xFFFFFFFE and readyAt at 5, the difference is +7, so the reply is not due yet.
    const auto readyAt = m_pedal->inspect([](sim::PedalDevice& d) { return d.nextReplyReadyAt(); });
    if (!readyAt || static_cast<std::int32_t>(*readyAt - now) > 0)
        return;
    const std::uint8_t bell = 1;
    // The bell counts as rung only when the byte actually reached the terminal.
    if (::write(m_ptyMaster, &bell, 1) == 1) {
        m_doorbellAt = now;
        m_doorbell = true;
    }
}

// Returning TRUE claims the request. Each path through the handlers then completes the client,
// either at once or later through completeLater.
int HidrawNode::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    static_cast<HidrawNode*>(self)->ioctl(client);
    return TRUE;
}

int HidrawNode::onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    static_cast<HidrawNode*>(self)->read(client);
    return TRUE;
}

int HidrawNode::onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    static_cast<HidrawNode*>(self)->write(client);
    return TRUE;
}

// m_openCount counts the connected clients; ring() uses it to skip nodes nobody has open.
void HidrawNode::onConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self)
{
    ++static_cast<HidrawNode*>(self)->m_openCount;
}

void HidrawNode::onVanished(UMockdevIoctlBase*, UMockdevIoctlClient*, void* self)
{
    --static_cast<HidrawNode*>(self)->m_openCount;
}

// Until the timeout fires, the client's ioctl or write stays blocked in the calling program. It
// then returns the given result and error, completed on the thread-default main context of the
// thread that handles the request.
void HidrawNode::completeLater(UMockdevIoctlClient* client, int delayMs, long result, int error)
{
    GSource* source = g_timeout_source_new(static_cast<guint>(delayMs));
    g_source_set_callback(source, completeDelayed,
                          new DelayedCompletion{static_cast<UMockdevIoctlClient*>(g_object_ref(client)), result, error},
                          nullptr);
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
}

void HidrawNode::ioctl(UMockdevIoctlClient* client)
{
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    // Turns a negative errno into the -1/errno form: done(-ENODEV) completes with -1 and ENODEV.
    auto done = [client](long result) {
        if (result < 0)
            umockdev_ioctl_client_complete(client, -1, static_cast<int>(-result));
        else
            umockdev_ioctl_client_complete(client, result, 0);
    };
    // After disconnect(), every ioctl, including descriptor and info queries, fails with ENODEV.
    if (!m_connected) {
        done(-ENODEV);
        return;
    }
    const std::vector<std::uint8_t>& descriptor = pedalReportDescriptor();
    if (request == HIDIOCGRDESCSIZE) {
        ArgMemory memory(client, sizeof(int));
        if (!memory)
            return done(-EFAULT);
        const int size = static_cast<int>(descriptor.size());
        std::memcpy(memory.bytes(), &size, sizeof size);
        return done(0);
    }
    if (request == HIDIOCGRDESC) {
        ArgMemory memory(client, sizeof(hidraw_report_descriptor));
        if (!memory)
            return done(-EFAULT);
        // The caller's size field is read first; at most that many descriptor bytes then go into
        // value.
        std::uint32_t wanted;
        std::memcpy(&wanted, memory.bytes(), sizeof wanted);
        // The kernel refuses a size beyond the descriptor's.
        if (wanted > descriptor.size())
            return done(-EINVAL);
        std::memcpy(memory.bytes() + offsetof(hidraw_report_descriptor, value), descriptor.data(), wanted);
        return done(0);
    }
    if (request == HIDIOCGRAWINFO) {
        ArgMemory memory(client, sizeof(hidraw_devinfo));
        if (!memory)
            return done(-EFAULT);
        // hidraw_devinfo declares the IDs signed, so 0x8002 keeps its bits but reads as negative.
        hidraw_devinfo info{kBusUsb, static_cast<__s16>(m_identity.vendorId), static_cast<__s16>(m_identity.productId)};
        std::memcpy(memory.bytes(), &info, sizeof info);
        return done(0);
    }
    // String ioctls carry the buffer length in the request, so they match by number whatever
    // length the caller chose.
    if (_IOC_TYPE(request) == 'H' && _IOC_DIR(request) == _IOC_READ) {
        switch (_IOC_NR(request)) {
        case _IOC_NR(HIDIOCGRAWNAME(0)):
            return done(answerString(client, request, m_identity.name));
        case _IOC_NR(HIDIOCGRAWPHYS(0)):
            return done(answerString(client, request, m_identity.phys));
        case _IOC_NR(HIDIOCGRAWUNIQ(0)):
            return done(answerString(client, request, m_identity.uniq));
        default:
            break;
        }
    }
    // Matched by number alone, so any buffer size reaches getReport, which takes the size from the
    // request.
    if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == _IOC_NR(HIDIOCGINPUT(0)))
        return getReport(client, request);
    if (_IOC_TYPE(request) == 'H' &&
        (_IOC_NR(request) == _IOC_NR(HIDIOCGFEATURE(0)) || _IOC_NR(request) == _IOC_NR(HIDIOCSFEATURE(0)) ||
         _IOC_NR(request) == _IOC_NR(HIDIOCSINPUT(0)) || _IOC_NR(request) == _IOC_NR(HIDIOCGOUTPUT(0)) ||
         _IOC_NR(request) == _IOC_NR(HIDIOCSOUTPUT(0)))) {
        // The pedal has no feature reports and takes output reports only on
        // its interrupt pipe: the control request stalls.
        char text[96];
        std::snprintf(text, sizeof text, "hidraw ioctl 0x%lx the pedal stalls (EPIPE)", request);
        finding(text);
        return done(-EPIPE);
    }
    char text[96];
    std::snprintf(text, sizeof text, "unknown ioctl 0x%lx on %s (ENOTTY)", request, m_identity.devnode.c_str());
    finding(text);
    done(-ENOTTY);
}

void HidrawNode::getReport(UMockdevIoctlClient* client, unsigned long request)
{
    const std::size_t length = _IOC_SIZE(request);
    // The stall is answered before the argument is looked at: after the delay the call fails with
    // ETIMEDOUT, whatever report was asked for.
    if (m_faults.stallGetReportMs > 0) {
        std::fprintf(stderr, "hidraw-pedal: stalling GET_REPORT for %d ms\n", m_faults.stallGetReportMs);
        std::fflush(stderr);
        completeLater(client, m_faults.stallGetReportMs, -1, ETIMEDOUT);
        return;
    }
    ArgMemory memory(client, length);
    // A zero-length buffer has no room for the report ID byte.
    if (!memory || length < 1) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // The first byte names the report ID asked for; the pedal uses no IDs, so only 0 is served.
    if (memory.bytes()[0] != 0) {
        finding("GET_REPORT asked for report ID " + std::to_string(memory.bytes()[0]) + "; the pedal numbers none");
        umockdev_ioctl_client_complete(client, -1, EPIPE);
        return;
    }
    std::uint8_t report[sim::kReportSize];
    // A device answers GET_REPORT at once: with its fresh reply, or idle.
    switch (m_pedal->getInput(m_generation, report, 0)) {
    case sim::SharedPedal::Fetch::Ok:
        break;
    case sim::SharedPedal::Fetch::Gone:
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    default:
        umockdev_ioctl_client_complete(client, -1, EIO);
        return;
    }
    // The report ID byte stays; the frame follows, cut to the buffer.
    const std::size_t copied = std::min(length, sim::kReportSize);
    std::memcpy(memory.bytes() + 1, report + 1, copied - 1);
    umockdev_ioctl_client_complete(client, static_cast<long>(copied), 0);
}

void HidrawNode::read(UMockdevIoctlClient* client)
{
    if (!m_connected) {
        umockdev_ioctl_client_complete(client, -1, EIO);
        return;
    }
    // Takes the doorbell: the program's own read, on the terminal, reads the
    // one byte there. Then the reply replaces what it read.
    int error = 0;
    GError* failure = nullptr;
    // Runs the client's own read on the terminal, which consumes the doorbell byte; its outcome is
    // ignored. Clearing m_doorbell afterwards lets ring() ring for the next reply.
    umockdev_ioctl_client_execute(client, &error, &failure);
    if (failure)
        g_error_free(failure);
    m_doorbell = false;
    std::uint8_t report[sim::kReportSize];
    if (m_pedal->read(m_generation, report, 0) != sim::SharedPedal::Fetch::Ok) {
        // GET_REPORT took the reply the doorbell rang for: nothing to read,
        // which hidapi takes as a read that timed out.
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
    // The frame goes back without the ID byte, cut to the smaller of the caller's buffer and
    // kFrameSize.
    const std::size_t length = std::min(static_cast<std::size_t>(data->data_len), kFrameSize);
    std::memcpy(data->data, report + 1, length);
    umockdev_ioctl_client_complete(client, static_cast<long>(length), 0);
}

void HidrawNode::write(UMockdevIoctlClient* client)
{
    if (!m_connected) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    UMockdevIoctlData* data = umockdev_ioctl_client_get_arg(client);
    const std::size_t length = static_cast<std::size_t>(data->data_len);
    // Lengths are checked before the stall fault, so a too-short or too-long write fails at once
    // even when writes are set to stall.
    if (length < 2 || length > kMaxWrite) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    if (m_faults.stallWriteMs > 0) {
        std::fprintf(stderr, "hidraw-pedal: stalling a write for %d ms\n", m_faults.stallWriteMs);
        std::fflush(stderr);
        completeLater(client, m_faults.stallWriteMs, -1, ETIMEDOUT);
        return;
    }
    // An unexpected length or ID is only reported. The data still goes to the model, zero-padded
    // or cut to kReportSize.
    if (length != sim::kReportSize || data->data[0] != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "a write of %zu bytes starting with report ID %u (expected 65 and 0)", length,
                      data->data[0]);
        finding(text);
    }
    std::uint8_t report[sim::kReportSize] = {};
    std::memcpy(report, data->data, std::min(length, sim::kReportSize));
    if (!m_pedal->write(m_generation, report)) {
        // The interrupt transfer to a device that has gone.
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    // The full requested length is reported as written, even when the model got a cut report.
    umockdev_ioctl_client_complete(client, static_cast<long>(length), 0);
}

} // namespace hidraw_emu
