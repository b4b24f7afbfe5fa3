#pragma once
// Reading a file that should hold data of one kind (a firmware image): only
// a regular file, never more than a limit, and no further than the first
// bytes when they show it is of another kind.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class BoundedRead { Ok, CannotOpen, NotARegularFile, TooLarge, OtherKind };

// Reads the regular file at `path` whole into `out` when it holds at most
// `limit` bytes. A FIFO or a device is opened without waiting for a writer
// and refused before any read; a folder, or a file that cannot be opened or
// read, is CannotOpen. The size taken beforehand is not trusted (the file
// may grow while it is read): reading stops one byte past the limit. When
// the first bytes differ from `magic`, reading stops there: OtherKind, with
// what was read in `out`.
BoundedRead readBoundedFile(const std::string& path, std::size_t limit, std::span<const std::uint8_t> magic,
                            std::vector<std::uint8_t>& out);

} // namespace platform
