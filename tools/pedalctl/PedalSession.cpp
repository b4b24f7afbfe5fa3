/*
 * Helpers shared by the pedalctl commands: error lines with exit codes, opening the pedal, hex
 * text, and whole-file reading and writing. PedalSession makes its link on the system HID bus.
 * open() probes and then opens. openFailure() is for use after a failed open(): it turns the
 * link's recorded open error into a message and an exit code.
 */
#include "tools/pedalctl/PedalCtl.h"

#include "platform/paths/DurableFile.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace pedalctl {

namespace {
// Exported images are the user's files, readable by others as a new file
// from an editor would be.
constexpr mode_t kExportedFileMode = 0644;
} // namespace

int fail(int code, const std::string& message)
{
    std::cerr << "pedalctl: " << message << "\n";
    return code;
}

int notPermitted(const platform::HidOpenError& error)
{
    return fail(kExitFailed, "the pedal is connected, but you may not open it (" + error.describe() + "). " +
                                 platform::kHidPermissionAdvice);
}

PedalSession::PedalSession() : link(std::make_unique<device::HidDeviceLink>(platform::systemHidBus())) {}

// probe sets connected, and ensureOpen is only tried when a pedal was found, so connected can be
// true while open() still returns false.
bool PedalSession::open()
{
    link->probe(connected);
    return connected && link->ensureOpen();
}

// Case order matters: a permission refusal gets the install advice, any other open error on a
// connected pedal gives 1, and no pedal, or a connected one with Kind::None recorded, gives 2.
int PedalSession::openFailure() const
{
    const platform::HidOpenError& error = link->openError();
    if (connected && error.kind == platform::HidOpenError::Kind::PermissionDenied)
        return notPermitted(error);
    if (connected && error.kind != platform::HidOpenError::Kind::None)
        return fail(kExitFailed, "the pedal is connected, but cannot be opened (" + error.describe() + ")");
    return fail(kExitNoDevice, "no pedal connected");
}

// Two uppercase digits per byte, high nibble first: the bytes 0x0A, 0xFF give "0AFF"; an empty
// vector gives an empty string.
std::string hexText(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // Reading to the end sets eof and fail on a good file, so only bad() is taken as a read error;
    // an empty file gives an empty vector and true.
    out.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error)
{
    // An earlier file at the path stays whole until the new one is.
    const int failure = platform::replaceFileDurably(
        path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), kExportedFileMode);
    if (failure) {
        error = "cannot write " + path + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

} // namespace pedalctl
