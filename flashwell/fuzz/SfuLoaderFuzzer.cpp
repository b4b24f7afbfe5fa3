// Fuzzes the firmware file loader and what the updater reads from a loaded
// file: the header fields and every page, the short last page included.
#include "base/Crc32.h"
#include "flashwell/SfuFile.h"
#include "flashwell/UpdaterDevice.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void readEverything(const flashwell::SfuFile& file)
{
    volatile std::uint32_t sink = file.vendorId() ^ file.productId();
    sink = sink + static_cast<std::uint32_t>(file.deviceName().size()) + file.version().patch;
    std::uint32_t length = file.imageLength();
    for (std::uint32_t offset = 0; offset < length; offset += flashwell::kPageSize) {
        std::uint32_t bytes = length - offset < flashwell::kPageSize ? length - offset : flashwell::kPageSize;
        sink = sink ^ flashwell::pageChecksum(file.image() + offset, bytes);
    }
}

void loadAndRead(std::vector<std::uint8_t> bytes)
{
    flashwell::SfuFile file;
    if (file.parse(std::move(bytes)) == flashwell::SfuLoadResult::Ok)
        readEverything(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    loadAndRead(bytes);
    // The same input with its checksum made to match, so that the fields
    // behind the checksum are reached too.
    if (size >= 12) {
        std::uint32_t sum = base::crc32RightShift(data + 12, size - 12);
        for (int i = 0; i < 4; ++i)
            bytes[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
        loadAndRead(std::move(bytes));
    }
    return 0;
}
