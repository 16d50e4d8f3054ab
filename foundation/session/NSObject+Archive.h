// Keyed archives in the documents folder: documents/<name>, written atomically with mode 0600.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/tools/OVFileTools.h"
#include "platform/core/Result.h"
#include "platform/storage/KeyedArchive.h"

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

}  // namespace Archive
