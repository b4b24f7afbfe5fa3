#pragma once
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Replaces the file at `path` with `contents` so that, whatever happens
// meanwhile (a full disk, a crash, a power cut), the path holds either the
// old file or the whole new one: the bytes go to a temporary file in the
// same folder, which is flushed to the disk, renamed over the path, and the
// folder is flushed too. Returns 0, or the errno of the step that failed
// (the old file is then untouched and no temporary file is left).
int replaceFileDurably(const std::string& path, std::string_view contents, mode_t mode = 0600);

// Flushes the folder holding `path` to the disk, so that a rename or a
// removal in it survives a crash. Returns 0 or errno.
int syncFolderOf(const std::string& path);

} // namespace platform
