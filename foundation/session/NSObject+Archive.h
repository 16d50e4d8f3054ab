// Keyed archives in the documents folder: documents/<name>, written atomically with mode 0600.
#pragma once

#include "foundation/tools/OVFileTools.h"
#include "platform/core/Result.h"
#include "platform/storage/KeyedArchive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Archive {

inline std::string archivePath(std::string_view name) {
    return OVFileTools::getUserDocumentDirectoryPath() + "/" + std::string(name);
}

// Archives the object to documents/name, replacing the file.
template <platform::Archivable T>
platform::Result<void> saveArchive(const T& object, std::string_view name) {
    return platform::KeyedArchiver::archiveRootObject(object, archivePath(name));
}

// The object archived in documents/name; nothing when there is no such file, or it is corrupt or
// holds another class.
template <platform::Archivable T>
std::optional<T> loadArchive(std::string_view name) {
    return platform::KeyedUnarchiver::unarchiveObjectWithFile<T>(archivePath(name));
}

// An integer of an archive read into a narrower integer type: 0 when it is missing or out of the
// type's range.
template <class I>
I decodeNarrowInteger(const platform::KeyedUnarchiver& coder, std::string_view key) {
    const int64_t v = coder.decodeInteger(key);
    return std::in_range<I>(v) ? static_cast<I>(v) : I{0};
}

}  // namespace Archive
