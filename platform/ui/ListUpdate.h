// What tables and collection views share: index paths, and the check of an update (insertions
// and deletions of rows/items and sections) against the data source's new counts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A row of a table or an item of a collection view (`item()` is the row) in a section.
struct IndexPath {
    int64_t section = 0;
    int64_t row = 0;
    int64_t item() const { return row; }
    auto operator<=>(const IndexPath&) const = default;
};

// Insertions and deletions of one update, as the program announced them. Deletions name the
// old positions, insertions the new ones.
struct ListUpdate {
    std::vector<IndexPath> insertRows, deleteRows;
    std::vector<int64_t> insertSections, deleteSections;
};

// Why `update` does not turn the old counts (`oldRows`, rows per section) into what the data
// source now says (`newSections`, `newRows(section)`); "" when it does. `noun` names the
// elements in the message ("row", "item").
std::string checkListUpdate(const ListUpdate& update, const std::vector<int64_t>& oldRows,
                            int64_t newSections, const std::function<int64_t(int64_t section)>& newRows,
                            const char* noun);

}  // namespace platform
