// The settings file reader takes whatever lies on disk: it must never crash,
// and whatever it accepts must survive being written and read again.
#include "platform/settings/RegFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = platform::parseRegFile(text);
    if (!parsed)
        return 0;
    const std::string written = platform::formatRegFile(*parsed);
    const auto again = platform::parseRegFile(written);
    if (!again)
        std::abort(); // what we write, we must read
    for (const auto& [path, key] : parsed->keys) {
        for (const auto& [lower, named] : key.values) {
            const platform::RegValue* value = again->find(key.name, named.first);
            if (!value || !(*value == named.second))
                std::abort(); // a value changed on its way through the file
        }
    }
    return 0;
}
