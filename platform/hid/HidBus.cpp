/*
 * Helpers shared by the HID backends: a vid/pid text, a mapping from errno to kinds of open
 * failure with a readable description, and the choice between simulator and native bus.
 */
#include "platform/hid/HidBus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

std::string hidIdentityText(std::uint16_t vendorId, std::uint16_t productId)
{
    char text[32];
    // Example: 0x1234 and 0xABCD give "vid_1234&pid_abcd".
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", vendorId, productId);
    return text;
}

HidOpenError hidOpenError(int systemError, std::string text)
{
    HidOpenError error;
    error.systemError = systemError;
    error.text = std::move(text);
    switch (systemError) {
    case EACCES:
    case EPERM:
        error.kind = HidOpenError::Kind::PermissionDenied;
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        error.kind = HidOpenError::Kind::NotFound;
        break;
    default:
        error.kind = HidOpenError::Kind::Failed;
        break;
    }
    return error;
}

std::string HidOpenError::describe() const
{
    if (kind == Kind::None)
        return "no error";
    // Example: errno 13 with text gives "<strerror> (errno 13; text)"; errno 0 with text gives
    // "failed (text)".
    std::string out = systemError != 0 ? std::strerror(systemError) : "failed";
    if (systemError != 0)
        out += " (errno " + std::to_string(systemError);
    if (!text.empty())
        out += std::string(systemError != 0 ? "; " : " (") + text;
    if (systemError != 0 || !text.empty())
        out += ")";
    return out;
}

std::shared_ptr<HidBus> systemHidBus()
{
    const char* selector = std::getenv("QZ_HID");
    // Only "sim:" followed by something selects the simulator, given what follows; a bare "sim:"
    // falls back to native.
    if (selector && std::strncmp(selector, "sim:", 4) == 0 && selector[4] != '\0')
        return makeSimHidBus(selector + 4);
    return makeNativeHidBus();
}

} // namespace platform
