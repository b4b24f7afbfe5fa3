#pragma once
// Scratch files for the tests: a private folder removed when the test ends.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace flashwell::testing {

class ScratchFolder {
public:
    // A new folder of a random name; none (an empty path) when it cannot be made.
    ScratchFolder()
    {
        std::random_device random;
        for (int attempt = 0; attempt < 8 && m_path.empty(); ++attempt) {
            const auto folder = std::filesystem::temp_directory_path() /
                                ("flashwell-test-" + std::to_string(random()) + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(folder, error))
                m_path = folder.string();
        }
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
