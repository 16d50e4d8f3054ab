/*
 * Checks a batch of insertions and deletions against the row counts before and after it, and
 * returns the first mismatch as a message. The lists themselves are tested first, for repeats and
 * ranges, together with the section total. Only then does one walk over the new sections ask the
 * data source for row counts and compare each surviving section with the old one it continues.
 */
#include "platform/ui/ListUpdate.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace platform {

std::string checkListUpdate(const ListUpdate& u, const std::vector<int64_t>& oldRows, int64_t newSections,
                            const std::function<int64_t(int64_t)>& newRows, const char* noun) {
    const int64_t oldSections = int64_t(oldRows.size());
    auto rowsBefore = [&](int64_t s) { return s >= 0 && s < oldSections ? oldRows[size_t(s)] : 0; };
    std::set<int64_t> del(u.deleteSections.begin(), u.deleteSections.end());
    std::set<int64_t> ins(u.insertSections.begin(), u.insertSections.end());
    if (del.size() != u.deleteSections.size() || ins.size() != u.insertSections.size())
        return "a section is named twice";
    for (auto s : del)
        if (s < 0 || s >= oldSections)
            return fmt::format("section {} to delete does not exist ({} sections)", s, oldSections);
    for (auto s : ins)
        if (s < 0 || s >= newSections)
            return fmt::format("section {} to insert is out of range ({} sections after)", s, newSections);
    // The walk below relies on this: surviving old sections and new sections that were not
    // inserted are now equally many, so `o` stays below oldSections at each comparison. 3 before,
    // 1 deleted and 2 inserted needs 4.
    if (newSections != oldSections - int64_t(del.size()) + int64_t(ins.size()))
        return fmt::format("{} sections before, {} deleted, {} inserted, but the data source has {}",
                           oldSections, del.size(), ins.size(), newSections);
    std::set<IndexPath> delRows(u.deleteRows.begin(), u.deleteRows.end());
    std::set<IndexPath> insRows(u.insertRows.begin(), u.insertRows.end());
    if (delRows.size() != u.deleteRows.size() || insRows.size() != u.insertRows.size())
        return fmt::format("the same {} is named twice", noun);
    for (auto& ip : delRows)
        if (ip.section < 0 || ip.section >= oldSections || ip.row < 0 || ip.row >= rowsBefore(ip.section))
            return fmt::format("{} {} of section {} to delete does not exist", noun, ip.row, ip.section);
    for (auto& ip : insRows)
        if (ip.section < 0 || ip.section >= newSections)
            return fmt::format("section {} to insert {}s into does not exist", ip.section, noun);
    // Walk the new sections beside the old ones they continue (inserted sections have none).
    int64_t o = 0;
    for (int64_t n = 0; n < newSections; ++n) {
        // A negative count from the data source is taken as zero.
        const int64_t rows = std::max<int64_t>(0, newRows(n));
        for (auto& ip : insRows)
            if (ip.section == n && (ip.row < 0 || ip.row >= rows))
                return fmt::format("{} {} to insert in section {} is out of range ({} {}s after)", noun,
                                   ip.row, n, rows, noun);
        // An inserted section continues no old one, so `o` must not move.
        if (ins.count(n)) continue;
        while (del.count(o)) ++o;
        int64_t deleted =
            std::count_if(delRows.begin(), delRows.end(), [o](auto& ip) { return ip.section == o; });
        int64_t inserted =
            std::count_if(insRows.begin(), insRows.end(), [n](auto& ip) { return ip.section == n; });
        // Old counts {3, 2} with section 0 deleted and one row inserted into new section 0: `o`
        // skips to 1, and 2 - 0 + 1 = 3 is expected.
        int64_t expected = rowsBefore(o) - deleted + inserted;
        if (rows != expected)
            return fmt::format(
                "section {} had {} {}s, {} deleted and {} inserted, but the data source has {}", n,
                rowsBefore(o), noun, deleted, inserted, rows);
        ++o;
    }
    return {};
}

}  // namespace platform
