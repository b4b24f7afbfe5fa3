/*
 * Builds synthetic firmware files with a 16-byte header and writes byte buffers to disk for
 * transfer tests.
 */
#pragma once
#include "base/Crc32.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

// A firmware file: "pulsaron", image CRC (little-endian), 4 bytes, image.
inline std::vector<uint8_t> firmwareFile(size_t imageBytes, uint32_t seed = 1)
{
    std::vector<uint8_t> image(imageBytes);
    uint32_t x = seed;
    // A fixed linear congruential sequence gives the same image for the same seed, so tests can
    // compare what arrives.
    for (auto& b : image) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    // The CRC covers the image only, not the 16-byte header.
    const uint32_t crc = base::crc32RightShift(image.data(), image.size());
    std::vector<uint8_t> file{
        'p', 'u', 'l', 's', 'a', 'r', 'o', 'n', uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24),
        0,   0,   0,   0};
    file.resize(16 + image.size()); // a range insert here trips GCC 12's -Warray-bounds
    std::copy(image.begin(), image.end(), file.begin() + 16);
    return file;
}

inline bool writeFile(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    // Returns false if the file cannot be opened or if fewer bytes than given are written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}
