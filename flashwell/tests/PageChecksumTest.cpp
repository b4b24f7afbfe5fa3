#include "flashwell/UpdaterDevice.h"

#include "base/Crc32.h"

#include <gtest/gtest.h>

#include <vector>

using namespace flashwell;

TEST(PageChecksum, ShortLastPageIsCheckedAsPaddedWithErasedFlash)
{
    std::vector<std::uint8_t> page(1024, 0xFF);
    for (std::size_t i = 0; i < 300; ++i)
        page[i] = static_cast<std::uint8_t>(i * 7);
    // Only the 300 bytes are handed over: a read past them would be caught
    // by the sanitizer build.
    std::vector<std::uint8_t> tail(page.begin(), page.begin() + 300);
    EXPECT_EQ(pageChecksum(tail.data(), tail.size()), base::areaChecksum(page.data(), 256));
    EXPECT_EQ(pageChecksum(page.data(), 1024), base::areaChecksum(page.data(), 256));
}
