// User defaults: small settings kept across starts, stored as one JSON object in
// Library/Preferences/<bundle id>.json of the sandbox.
//
// Every change is written at once (atomically: temporary file, fsync, rename), so a crash never
// leaves a torn file; a write that fails stays pending and synchronize() retries it. A file that is
// missing, corrupt or truncated reads as empty defaults (logged) and is replaced on the next change.
// Thread-safe.
#pragma once

#include "platform/json/Json.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();

    // Defaults kept in the given file (the standard ones use the sandbox path above).
    explicit UserDefaults(std::string filePath);

    std::optional<Json> objectForKey(std::string_view key) const;
    // A text, or a number's decimal text; nothing for other values.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Numbers (fractions truncated), numeric texts and flags; 0 otherwise.
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // Flags, non-zero numbers, and the texts "true"/"yes"/non-zero numbers; false otherwise.
    bool boolForKey(std::string_view key) const;
    std::optional<Json> arrayForKey(std::string_view key) const;       // only an array
    std::optional<Json> dictionaryForKey(std::string_view key) const;  // only an object
    // Only an array whose elements are all texts.
    std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;

    // Stores a value (text, number, flag, array, object); null removes the key.
    void setObject(Json value, std::string_view key);
    void setInteger(int64_t value, std::string_view key);
    void setDouble(double value, std::string_view key);
    void setBool(bool value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Writes pending changes; true when the file holds every change.
    bool synchronize();

    Json dictionaryRepresentation() const;
    const std::string& filePath() const { return path_; }

private:
    void changed();  // with mu_ held
    bool writeLocked();

    mutable std::mutex mu_;
    std::string path_;
    Json values_;
    bool dirty_ = false;
};

}  // namespace platform
