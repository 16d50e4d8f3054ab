// File and folder helpers on real files. Nothing here throws; failures come back as values whose
// error text names the path and the system's reason.
#pragma once

#include "platform/core/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

class FileManager {
public:
    static bool fileExists(const std::string& path);  // anything at the path (links not followed)
    static bool isDirectory(const std::string& path);

    // Creates a folder; with intermediates also its missing parents, and an existing folder is fine.
    static Result<void> createDirectory(const std::string& path, bool withIntermediates);
    // Creates a file with the contents only when nothing exists at the path.
    static bool createFile(const std::string& path, std::string_view contents = {});
    // Removes a file, a link or a whole folder tree. Nothing at the path is an error.
    static Result<void> removeItem(const std::string& path);

    static std::optional<uint64_t> fileSize(const std::string& path);
    // Names in a folder, sorted.
    static Result<std::vector<std::string>> contentsOfDirectory(const std::string& path);
    // Paths relative to the folder of everything under it, sorted (a parent before its children);
    // links to folders are listed, not entered.
    static Result<std::vector<std::string>> subpathsOfDirectory(const std::string& path);

    // Free (available to us) and total bytes of the file system holding the path.
    static std::optional<uint64_t> freeSpace(const std::string& path);
    static std::optional<uint64_t> totalSpace(const std::string& path);

    // Whole-file read; files over maxBytes are refused.
    static Result<std::string> readFile(const std::string& path, std::size_t maxBytes = 256u << 20);
    // Writes a hidden temporary file beside the target, fsyncs it, renames it over the target and
    // fsyncs the folder: readers see the old contents or the new, never a part. The file gets `mode`.
    static Result<void> writeFileAtomically(const std::string& path, std::string_view contents,
                                            mode_t mode = 0644);

    // Test seam: called with the temporary file's path after it is complete and synced, just before
    // the rename (a test may end the process there to simulate a crash). Empty function = none.
    static void setBeforeAtomicRenameHook(std::function<void(const std::string& tempPath)> hook);
};

}  // namespace platform
