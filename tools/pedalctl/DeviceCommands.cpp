// pedalctl info, read and write.
#include "tools/pedalctl/PedalCtl.h"

#include <iostream>

namespace pedalctl {
namespace {

// Appends areas 4 to 7 to image; each must read back exactly kAreaBytes, and on failure image may
// keep the areas read so far.
bool readTempoMap(device::HidDeviceLink& link, std::vector<std::uint8_t>& image)
{
    for (int area = 4; area < 8; ++area) {
        std::vector<std::uint8_t> data;
        if (!link.readArea(area, data) || data.size() != device::kAreaBytes)
            return false;
        image.insert(image.end(), data.begin(), data.end());
    }
    return true;
}

} // namespace

int runInfo(const Arguments& args)
{
    // info takes no arguments.
    if (!args.empty())
        return fail(kExitFailed, "usage: pedalctl info");
    PedalSession session;
    if (!session.open())
        return session.openFailure();
    device::HidDeviceLink& link = *session.link;
    // Continues if the identity is read or a unique id is already known.
    if (!link.readIdentityWithRetries() && !link.uniqueId())
        return fail(kExitFailed, "the pedal does not answer");
    std::cout << "hardware: " << device::versionText(link.hardwareVersion()) << "\n"
              << "firmware: " << device::versionText(link.firmwareVersion()) << "\n"
              << "uid: " << hexText({link.uniqueId()->begin(), link.uniqueId()->end()}) << "\n"
              << "mode: " << (link.productId() == device::kUpdateModeProductId ? "update" : "normal") << "\n";
    return kExitOk;
}

int runRead(const Arguments& args)
{
    std::string what, outPath;
    // -o takes the next argument; the first other argument is what, and any further one turns it
    // into "?", which fails the check below, as does a trailing -o.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size())
            outPath = args[++i];
        else if (what.empty())
            what = args[i];
        else
            what = "?";
    }
    if (what != "config" && what != "settings" && what != "tempo-map")
        return fail(kExitFailed, "usage: pedalctl read config|settings|tempo-map [-o FILE]");
    PedalSession session;
    if (!session.open())
        return session.openFailure();
    device::HidDeviceLink& link = *session.link;

    std::vector<std::uint8_t> data;
    if (what == "config") {
        data = link.readConfiguration(session.connected);
        if (data.empty())
            return fail(kExitFailed, "could not read the configuration");
    } else if (what == "settings") {
        data = link.readUserSettings(session.connected);
        // An empty result with the link still open means nothing is stored: a note goes to stderr
        // and the empty data is still printed or written.
        if (data.empty() && !link.isOpen())
            return fail(kExitFailed, "could not read the user settings");
        if (data.empty())
            std::cerr << "pedalctl: no user settings stored\n";
    } else if (!readTempoMap(link, data)) {
        return fail(kExitFailed, "could not read the tempo map");
    }

    // Without -o the data goes to stdout as hex.
    if (outPath.empty()) {
        std::cout << hexText(data) << "\n";
        return kExitOk;
    }
    std::string error;
    return writeFile(outPath, data, error) ? kExitOk : fail(kExitFailed, error);
}

int runWrite(const Arguments& args)
{
    // Exactly a kind and a file name.
    if (args.size() != 2 || (args[0] != "config" && args[0] != "tempo-map"))
        return fail(kExitFailed, "usage: pedalctl write config|tempo-map FILE");
    std::vector<std::uint8_t> data;
    std::string error;
    if (!readFile(args[1], data, error))
        return fail(kExitFailed, error);
    bool config = args[0] == "config";
    // The size is checked before the pedal is opened, so an oversized file never reaches it.
    std::size_t limit = config ? device::kMaxConfigurationBytes : device::kMaxTempoMapBytes;
    if (data.size() > limit)
        return fail(kExitFailed, args[1] + " holds " + std::to_string(data.size()) + " bytes; at most " +
                                     std::to_string(limit) + " fit");
    PedalSession session;
    if (!session.open())
        return session.openFailure();
    device::HidDeviceLink& link = *session.link;
    if (config) {
        if (!link.writeConfiguration(session.connected, data))
            return fail(kExitFailed, "writing the configuration failed");
        // Read back as Tunedeck does: the pedal must hold what was sent.
        auto back = link.readConfiguration(session.connected);
        // The read-back may be longer than what was sent; only its prefix is compared, and the
        // size test keeps std::equal within back.
        if (back.size() < data.size() || !std::equal(data.begin(), data.end(), back.begin()))
            return fail(kExitFailed, "the configuration read back differs from what was written");
    } else if (!link.writeTempoMap(session.connected, data)) {
        return fail(kExitFailed, "writing the tempo map failed");
    }
    std::cout << "written: " << data.size() << " bytes\n";
    return kExitOk;
}

} // namespace pedalctl
