#pragma once
// Scratch files for the tests: a private folder removed when the test ends.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace flashwell::testing {

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "flashwell-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        std::string file = m_path + "/" + name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A recognisable image: no two neighbouring pages alike.
inline std::vector<std::uint8_t> patternImage(std::size_t length, unsigned seed = 1)
{
    std::vector<std::uint8_t> image(length);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return image;
}

} // namespace flashwell::testing
