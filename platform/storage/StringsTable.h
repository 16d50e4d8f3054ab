// `.strings` tables: the localised texts of a bundle, one `"key" = "value";` per entry.
//
// Accepted: UTF-8 (with or without BOM) and UTF-16 LE/BE with BOM; /* */ and // comments; quoted
// keys and values with the escapes \n \t \r \" \' \\ \0 and \UXXXX / \uXXXX (UTF-16 units, surrogate
// pairs joined); unquoted keys and values of letters, digits and _$+-./:; `"key";` (value = key).
// A later entry for the same key wins. Anything else makes the whole file invalid: a table is all or
// nothing, so a corrupt file reads as absent.
#pragma once

#include "platform/core/Result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class StringsTable {
public:
    // Parses the bytes of a file. The error names the reason and, for syntax, the line.
    static Result<StringsTable> parse(std::string_view bytes);
    // Reads and parses a file; missing → nothing; corrupt → nothing and a log line.
    static std::optional<StringsTable> load(const std::string& path);
    // As load(), cached by path while the file's size and time stay the same.
    static std::shared_ptr<const StringsTable> cached(const std::string& path);

    const std::string* find(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }
    // The keys, sorted; and the keys the file gave more than once (a later entry wins).
    std::vector<std::string> keys() const;
    const std::vector<std::string>& repeatedKeys() const { return repeated_; }

private:
    std::unordered_map<std::string, std::string> entries_;
    std::vector<std::string> repeated_;
};

}  // namespace platform
