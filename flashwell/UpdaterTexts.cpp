#include "flashwell/UpdaterTexts.h"

#include <cstdio>
#include <filesystem>

namespace flashwell::texts {

std::string formatVersion(const char* format, const device::DeviceVersion& version)
{
    char text[96];
    std::snprintf(text, sizeof text, format, version.major, version.minor, version.patch);
    return text;
}

std::string formatText(const char* format, const std::string& text)
{
    const int length = std::snprintf(nullptr, 0, format, text.c_str());
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, text.c_str());
    return out;
}

std::string notOpenedText(const std::string& path, SfuLoadResult why)
{
    // The loader cannot tell a missing file from an unreadable one; the
    // user is helped by knowing which.
    std::error_code error;
    const bool missing = why == SfuLoadResult::CannotOpen && !std::filesystem::exists(path, error) && !error;
    return formatText(kNotOpened, path) + "\n" + (missing ? "there is no such file" : describe(why)) + ".";
}

} // namespace flashwell::texts
