/*
 * Checks readBoundedFile on Linux. A file is read whole only when it starts with the expected four
 * bytes and its size is within the limit. Paths that are no regular file are refused without
 * blocking. Each test gets its own folder, named by process id and test name, which is removed
 * afterwards.
 */
#include "platform/paths/BoundedFile.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::BoundedRead;
using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 4> kMagic{'T', 'E', 'S', 'T'};

class BoundedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(testing::TempDir()) / ("qz-bounded-" + std::to_string(::getpid()) + "-" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    fs::path m_dir;
};

TEST_F(BoundedFile, WhatIsReadAndWhatIsRefused)
{
    struct Case {
        const char* name;
        std::string text;
        BoundedRead expected;
        std::size_t bytesRead;
    };
    const std::size_t limit = 16;
    // With limit 16 the magic takes 4 bytes, so 12 more is exactly the limit, and 13 more (17 in
    // all) is TooLarge. An empty file is Ok with nothing read. OtherKind leaves the 16 bytes it
    // read in `out`.
    const Case cases[] = {
        {"of the kind, within the limit", "TEST and more", BoundedRead::Ok, 13},
        {"exactly the limit", "TEST" + std::string(12, 'x'), BoundedRead::Ok, 16},
        {"one byte past the limit", "TEST" + std::string(13, 'x'), BoundedRead::TooLarge, 0},
        {"of another kind: read no further than needed", "JUNK" + std::string(12, 'x'), BoundedRead::OtherKind, 16},
        {"empty", "", BoundedRead::Ok, 0},
    };
    for (const Case& c : cases) {
        // `out` starts non-empty, so each case shows it is replaced, or emptied on TooLarge,
        // rather than appended to.
        Bytes out{1, 2, 3};
        EXPECT_EQ(platform::readBoundedFile(write("f", c.text), limit, kMagic, out), c.expected) << c.name;
        EXPECT_EQ(out.size(), c.bytesRead) << c.name;
        if (c.expected == BoundedRead::Ok)
            EXPECT_EQ(std::string(out.begin(), out.end()), c.text) << c.name;
    }
}

TEST_F(BoundedFile, OnlyARegularFileIsOpenedAndNothingWaits)
{
    const std::string fifo = (m_dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        BoundedRead expected;
    };
    const Case cases[] = {
        {"a FIFO without a writer", fifo, BoundedRead::NotARegularFile},
        {"a device that never ends", "/dev/zero", BoundedRead::NotARegularFile},
        {"a folder", m_dir.string(), BoundedRead::CannotOpen},
        {"nothing there", (m_dir / "missing").string(), BoundedRead::CannotOpen},
    };
    for (const Case& c : cases) {
        Bytes out;
        // Opening a FIFO with no writer would block, and reading /dev/zero would never end. The
        // two-second bound shows the call returns first.
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::readBoundedFile(c.path, 1 << 20, kMagic, out), c.expected) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST_F(BoundedFile, ALargeSparseFileIsRefusedBeforeItIsRead)
{
    const fs::path p = m_dir / "sparse";
    std::ofstream(p, std::ios::binary) << "TEST";
    // The size is one TiB while only four bytes are written, so TooLarge with `out` empty shows
    // the size is checked before anything is read.
    fs::resize_file(p, std::uintmax_t(1) << 40); // a terabyte of holes
    Bytes out;
    EXPECT_EQ(platform::readBoundedFile(p.string(), 1 << 20, kMagic, out), BoundedRead::TooLarge);
    EXPECT_TRUE(out.empty());
}

} // namespace
