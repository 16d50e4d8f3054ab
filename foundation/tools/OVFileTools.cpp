/*
 * Builds paths in the app's sandbox, creates and measures files there, and converts sizes and
 * dates between numbers and display text. The folder helpers join names onto the documents folder
 * and create the result on demand, and the three disk queries share one file system reading. The
 * size overloads that take text parse it with floatValue and pass the number to their numeric
 * twin. The search history lives in the user defaults under a key derived from another default, so
 * a change of that default switches to another history.
 */
#include "foundation/tools/OVFileTools.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"
#include "platform/storage/UserDefaults.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <sys/statvfs.h>

namespace {

namespace fs = std::filesystem;
constexpr std::string_view kOVFileToolsTag = "OVFileTools";

std::string joined(const std::string& folder, std::string_view name) {
    // Appending an empty path would add a trailing slash, so the folder is returned as it is.
    if (name.empty()) return folder;
    // Appending an absolute path would replace the folder, so relative_path drops a leading slash
    // first: "/docs" and "/a/b" give "/docs/a/b".
    return (fs::path(folder) / fs::path(std::string(name)).relative_path()).lexically_normal().string();
}

std::string ensuredFolder(const std::string& path) {
    if (!platform::FileManager::fileExists(path)) {
        auto created = platform::FileManager::createDirectory(path, true);
        if (!created) platform::logWarn(kOVFileToolsTag, "{}", created.error());
    }
    return path;
}

// Free and total bytes of the documents folder's file system, read as the platform's 32-bit
// floats and truncated; nothing (logged) when they cannot be read.
std::optional<std::pair<uint64_t, uint64_t>> diskBytes() {
    struct statvfs st {};
    if (::statvfs(OVFileTools::documentsDirectoryPath().c_str(), &st) != 0) {
        platform::logWarn(kOVFileToolsTag,
                          "Error Obtaining System Memory Info: Domain = NSPOSIXErrorDomain, Code = {}",
                          errno);
        return std::nullopt;
    }
    // A float has 24 significant bits, so large figures are rounded: between 64 and 128 GiB they
    // move in steps of 8192 bytes. Do not expect exact byte counts.
    auto asFloat = [](long double bytes) { return static_cast<uint64_t>(static_cast<float>(bytes)); };
    // Both counts are in units of f_frsize, not f_bsize. f_bavail leaves out blocks reserved for
    // privileged processes, and the long double product cannot overflow as an integer one might.
    return std::pair{asFloat(static_cast<long double>(st.f_bavail) * st.f_frsize),
                     asFloat(static_cast<long double>(st.f_blocks) * st.f_frsize)};
}

}  // namespace

std::string OVFileTools::documentsDirectoryPath() {
    return platform::documentsDirectory();
}

std::string OVFileTools::getUserDocumentDirectoryPath() {
    return documentsDirectoryPath();
}

std::string OVFileTools::docFilePath() {
    return platform::homeDirectory() + "/Documents/";
}
std::string OVFileTools::dataFilePath() {
    return platform::homeDirectory() + "/Library/Caches/";
}
std::string OVFileTools::tempFilePath() {
    return platform::homeDirectory() + "/tmp/";
}

std::string OVFileTools::getTempFolderPathWithBasepath(std::string_view base) {
    // Base "user1" gives "user1/Temp" under the documents folder; an empty base puts "Temp"
    // directly in it.
    return ensuredFolder(joined(joined(documentsDirectoryPath(), base), "Temp"));
}

std::string OVFileTools::getTargetPathWithBasepath(std::string_view base, std::string_view sub) {
    return ensuredFolder(joined(joined(documentsDirectoryPath(), base), sub));
}

std::vector<std::string> OVFileTools::getTargetFloderPathWithBasepath(std::string_view base,
                                                                      const std::vector<std::string>& subs) {
    std::vector<std::string> paths;
    paths.reserve(subs.size());
    for (const auto& sub : subs) paths.push_back(getTargetPathWithBasepath(base, sub));
    return paths;
}

std::optional<std::string> OVFileTools::creatFile(std::string_view name) {
    std::string path = joined(documentsDirectoryPath(), name);
    // Checked first so that an existing file is not replaced by an empty one.
    if (platform::FileManager::fileExists(path)) return std::nullopt;
    if (!platform::FileManager::createFile(path)) return std::nullopt;
    return path;
}

bool OVFileTools::isExistFile(const std::string& path) {
    return platform::FileManager::fileExists(path);
}

// An unreadable size gives 0 as well, so 0 does not prove that the file is absent. 1572864 bytes
// give 1.5.
float OVFileTools::fileSizeAtPath(const std::string& path) {
    if (!platform::FileManager::fileExists(path)) return 0;
    auto size = platform::FileManager::fileSize(path);
    if (!size) return 0;
    return static_cast<float>(static_cast<double>(*size) / 1024.0 / 1024.0);
}

std::vector<std::string> OVFileTools::getDocumentsNameType(std::string_view extension,
                                                           const std::string& folder) {
    std::vector<std::string> found;
    auto subpaths = platform::FileManager::subpathsOfDirectory(folder);
    if (!subpaths) {
        platform::logWarn(kOVFileToolsTag, "{}", subpaths.error());
        return found;
    }
    for (const auto& relative : *subpaths) {
        std::string ext = fs::path(relative).extension().string();
        // extension() includes the dot, which substr drops, so callers pass "mp4" and not ".mp4".
        // The match is case-sensitive and sees only the last suffix: "a.tar.gz" matches "gz".
        if (!ext.empty() && std::string_view(ext).substr(1) == extension)
            found.push_back(joined(folder, relative));
    }
    return found;
}

std::vector<std::string> OVFileTools::getAllFinishFilesListWithPatharr(
    const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        if (!platform::FileManager::fileExists(folder)) break;
        auto listing = platform::FileManager::contentsOfDirectory(folder);
        if (!listing) {
            platform::logWarn(kOVFileToolsTag, "{}", listing.error());
            break;
        }
    }
    return {};
}

uint64_t OVFileTools::getFreeDiskspace() {
    auto bytes = diskBytes();
    if (!bytes) return 0;
    // The pair holds free bytes first and total bytes second; shifting by 20 bits turns bytes into
    // whole MiB.
    platform::logInfo(kOVFileToolsTag, "Memory Capacity of {} MiB with {} MiB Free memory available.",
                      bytes->second >> 20, bytes->first >> 20);
    return bytes->first;
}

uint64_t OVFileTools::getTotalDiskspace() {
    auto bytes = diskBytes();
    return bytes ? bytes->second : 0;
}

std::optional<std::string> OVFileTools::getDiskSpaceInfo() {
    auto bytes = diskBytes();
    if (!bytes) return std::nullopt;
    constexpr double kGB = 1024.0 * 1024.0 * 1024.0;
    return fmt::sprintf("%.2f GB 可用/总共 %.2f GB", static_cast<double>(bytes->first) / kGB,
                        static_cast<double>(bytes->second) / kGB);
}

// The unit is chosen before rounding: 1536 gives "1.50K" and 1048576 gives "1.00M", but 1048575 is
// still below the limit and gives "1024.00K".
std::string OVFileTools::getFileSizeString(double bytes) {
    float v = static_cast<float>(bytes);
    if (v >= 1048576.0f) return fmt::sprintf("%1.2fM", static_cast<double>(v / 1024 / 1024));
    if (v < 1024.0f) return fmt::sprintf("%1.2fB", static_cast<double>(v));
    return fmt::sprintf("%1.2fK", static_cast<double>(v / 1024));
}

std::string OVFileTools::getFileSizeString(std::string_view bytes) {
    return getFileSizeString(floatValue(bytes));
}

float OVFileTools::getFileSizeNumber(std::string_view text) {
    // Letters are matched in upper case only, and one at index 1000 or later counts as absent.
    auto present = [&](char letter) {
        auto at = text.find(letter);
        return at != std::string_view::npos && at < 1000 ? std::optional(at) : std::nullopt;
    };
    // M and K must be tested before B, because "1.5MB" contains both letters; it is read as 1.5 *
    // 1024 * 1024 = 1572864.
    if (auto m = present('M')) return floatValue(text.substr(0, *m)) * 1024 * 1024;
    if (auto k = present('K')) return floatValue(text.substr(0, *k)) * 1024;
    if (auto b = present('B')) return floatValue(text.substr(0, *b));
    return floatValue(text);
}

// Gives one decimal and no unit: 1572864 becomes "1.5".
std::string OVFileTools::transformToM(double bytes) {
    float v = static_cast<float>(bytes);
    return fmt::sprintf("%.1f", static_cast<double>(v / 1024 / 1024));
}

std::string OVFileTools::transformToM(std::string_view bytes) {
    return transformToM(floatValue(bytes));
}

float OVFileTools::transformToBytes(double megabytes) {
    return static_cast<float>(megabytes) * 1024 * 1024;
}

float OVFileTools::transformToBytes(std::string_view megabytes) {
    return transformToBytes(floatValue(megabytes));
}

// The caller must pass a nonzero total, since 0 gives infinity or NaN. The result is not clamped,
// so a current value above total gives more than 1.
double OVFileTools::getProgress(float total, float current) {
    return static_cast<double>(current / total);
}

std::optional<int64_t> OVFileTools::makeDate(std::string_view text) {
    std::string copy(text);
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %n stores how many characters were read and does not count towards the 5 fields. Comparing
    // it with the length rejects text that goes on after the seconds.
    if (std::sscanf(copy.c_str(), "%2d-%2d %2d:%2d:%2d%n", &month, &day, &hour, &minute, &second, &used) !=
            5 ||
        used != static_cast<int>(copy.size())) {
        platform::logInfo(kOVFileToolsTag, "makeDate: no date in the text");
        return std::nullopt;
    }
    std::tm local{};
    // 2000 is a leap year, so "02-29 00:00:00" is accepted.
    local.tm_year = 100;  // 2000
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    // mktime rewrites its argument, so the requested fields are kept for the comparison: "04-31"
    // comes back as 1 May and is refused.
    std::tm asked = local;
    std::time_t seconds = std::mktime(&local);
    // mktime moves values that are out of range (month 13, 31 April) on; such texts are no dates.
    if (seconds == static_cast<std::time_t>(-1) || local.tm_mon != asked.tm_mon ||
        local.tm_mday != asked.tm_mday || local.tm_hour != asked.tm_hour || local.tm_min != asked.tm_min ||
        local.tm_sec != asked.tm_sec) {
        platform::logInfo(kOVFileToolsTag, "makeDate: no date in the text");
        return std::nullopt;
    }
    int64_t ms = static_cast<int64_t>(seconds) * 1000;
    platform::logInfo(kOVFileToolsTag, "makeDate: {}", dateToString(ms));
    return ms;
}

std::string OVFileTools::dateToString(int64_t wallMs) {
    std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
    // Integer division rounds towards zero, so times before 1970 need a step down: -1500 ms gives
    // -1, corrected to -2.
    if (wallMs < 0 && wallMs % 1000 != 0) --seconds;
    std::tm local{};
    localtime_r(&seconds, &local);
    return fmt::format("{:02d}-{:02d} {:02d}:{:02d}:{:02d}", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec);
}

std::string OVFileTools::searchHistoryKey() {
    auto empId = platform::UserDefaults::standardUserDefaults().stringForKey("empId");
    return fmt::format("{}data", empId.value_or("(null)"));
}

// Builds a new list with the text first, followed by the stored entries except exact copies of it:
// adding "b" to ["a","b","c"] gives ["b","a","c"]. Missing or empty text changes nothing, and the
// length of the list is not limited.
void OVFileTools::addSearchHistory(const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    std::string key = searchHistoryKey();
    platform::Json history = platform::Json::array();
    history.push_back(*text);
    if (auto stored = defaults.arrayForKey(key)) {
        for (const auto& entry : *stored) {
            if (!(entry.is_string() && entry.get<std::string>() == *text)) history.push_back(entry);
        }
    }
    defaults.setObject(std::move(history), key);
    defaults.synchronize();
}

// from_chars accepts neither leading blanks nor a plus sign, so both are removed by hand. It stops
// at the first character that does not fit, so "1.5M" gives 1.5, and it ignores the locale.
float OVFileTools::floatValue(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) ++start;
    text.remove_prefix(start);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars leaves value untouched in this case, so the sign is taken from the text: "1e50"
    // gives positive infinity and "-1e50" negative.
    if (ec == std::errc::result_out_of_range) return text.front() == '-' ? -HUGE_VALF : HUGE_VALF;
    if (ec != std::errc()) return 0;
    (void)end;
    return value;
}
