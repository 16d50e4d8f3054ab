// File tools: the sandbox folders, small file and folder operations under the documents folder,
// disk capacity, human-readable sizes, download-list dates and the stored search history.
// Safe on any thread (no state of its own beyond the user defaults).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVFileTools {
public:
    // Folders.
    static std::string documentsDirectoryPath();
    static std::string getUserDocumentDirectoryPath();  // never nil: "" when there is none
    static std::string docFilePath();                   // "<home>/Documents/"
    static std::string dataFilePath();                  // "<home>/Library/Caches/"
    static std::string tempFilePath();                  // "<home>/tmp/"

    // Paths under the documents folder, created with their parents when absent (a failure is
    // logged and the path returned all the same).
    static std::string getTempFolderPathWithBasepath(std::string_view base);
    static std::string getTargetPathWithBasepath(std::string_view base, std::string_view sub);
    static std::vector<std::string> getTargetFloderPathWithBasepath(std::string_view base,
                                                                    const std::vector<std::string>& subs);

    // An empty file at documents/name: its path when it was created, nothing when something exists
    // there already or it cannot be created.
    static std::optional<std::string> creatFile(std::string_view name);
    static bool isExistFile(const std::string& path);
    // Size in MiB; 0 for nothing at the path.
    static float fileSizeAtPath(const std::string& path);
    // Full paths of the entries under `folder` (all depths) whose extension is exactly `extension`.
    // A folder that cannot be listed gives none.
    static std::vector<std::string> getDocumentsNameType(std::string_view extension,
                                                         const std::string& folder);
    // Lists the folders in order, stopping at the first that does not exist or cannot be listed;
    // collects nothing (the result is always empty).
    static std::vector<std::string> getAllFinishFilesListWithPatharr(const std::vector<std::string>& folders);

    // Disk of the documents folder, in bytes; 0 (logged) when it cannot be read.
    static uint64_t getFreeDiskspace();
    static uint64_t getTotalDiskspace();
    // "%.2f GB 可用/总共 %.2f GB", or nothing when the file system cannot be read.
    static std::optional<std::string> getDiskSpaceInfo();

    // Size texts: "1023.00B", "1.00K", "1.00M".
    static std::string getFileSizeString(double bytes);
    static std::string getFileSizeString(std::string_view bytes);
    // The inverse: "1.5M" → 1572864, "2K" → 2048, "12" → 12.
    static float getFileSizeNumber(std::string_view text);
    static std::string transformToM(double bytes);
    static std::string transformToM(std::string_view bytes);
    static float transformToBytes(double megabytes);
    static float transformToBytes(std::string_view megabytes);
    static double getProgress(float total, float current);

    // Download-list dates, "MM-dd HH:mm:ss" in local time (the year is 2000, as the pattern has
    // none); wall times in ms since 1970. Text that does not fit the pattern gives nothing.
    static std::optional<int64_t> makeDate(std::string_view text);
    static std::string dateToString(int64_t wallMs);

    // Our HTTP sessions keep neither cookies nor cached replies, so there is nothing to clear.
    static void clearCookieAndCache() {}

    // Puts `text` at the front of the search history (key "<empId>data"), without duplicates.
    static void addSearchHistory(const std::optional<std::string>& text);
    // The key of the search history: "%@data" of the user default "empId" ("(null)data" without one).
    static std::string searchHistoryKey();

    // The float value of a text as the phone platform reads it: leading blanks, then the longest
    // decimal number; 0 when there is none.
    static float floatValue(std::string_view text);
};
