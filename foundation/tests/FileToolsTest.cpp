// File tools on real files in the test's sandbox.
#include "foundation/tools/OVFileTools.h"
#include "foundation/tools/OVFrameworkFilePath.h"
#include "platform/storage/Sandbox.h"
#include "platform/storage/UserDefaults.h"
#include "testing/Fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Parent folders come first, because an output stream creates a file but no missing directory. The
// stream is a temporary, so the bytes are flushed and the file closed before the helper returns.
// Touching an existing file replaces its content.
void touch(const fs::path& p, size_t bytes = 0) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << std::string(bytes, 'x');
}

TEST(FileToolsTest, SizeTexts) {
    struct Case {
        double bytes;
        const char* text;
    };
    // The unit is chosen before rounding. 1048575 is still below 1048576, so it stays in K, and
    // 1048575 / 1024 = 1023.999 prints as "1024.00K" rather than "1.00M".
    for (const auto& c : {Case{0, "0.00B"}, Case{1023, "1023.00B"}, Case{1024, "1.00K"}, Case{1536, "1.50K"},
                          Case{1048575, "1024.00K"}, Case{1048576, "1.00M"}, Case{5 * 1048576.0, "5.00M"}}) {
        EXPECT_EQ(OVFileTools::getFileSizeString(c.bytes), c.text) << c.bytes;
    }
    EXPECT_EQ(OVFileTools::getFileSizeString("1024"), "1.00K");
    // Text that holds no number counts as zero bytes instead of failing.
    EXPECT_EQ(OVFileTools::getFileSizeString("junk"), "0.00B");

    struct Back {
        const char* text;
        float bytes;
    };
    // The reverse direction multiplies by the unit: "1.5M" is 1.5 * 1048576 = 1572864. A missing
    // unit and "B" both mean plain bytes, a leading blank is skipped, and a unit without digits
    // gives 0.
    for (const auto& c : {Back{"1.5M", 1572864}, Back{"2K", 2048}, Back{"12", 12}, Back{"7B", 7},
                          Back{"1.00K", 1024}, Back{" 3M", 3145728}, Back{"M", 0}, Back{"", 0}}) {
        EXPECT_FLOAT_EQ(OVFileTools::getFileSizeNumber(c.text), c.bytes) << c.text;
    }
    // A unit letter counts only below position 1000.
    EXPECT_FLOAT_EQ(OVFileTools::getFileSizeNumber("5" + std::string(1000, ' ') + "M"), 5);

    // One decimal and no unit letter, unlike the size texts above: 10485760 / 1048576 = 10.0.
    EXPECT_EQ(OVFileTools::transformToM(10485760), "10.0");
    EXPECT_EQ(OVFileTools::transformToM("1572864"), "1.5");
    EXPECT_FLOAT_EQ(OVFileTools::transformToBytes(1.5), 1572864);
    EXPECT_FLOAT_EQ(OVFileTools::transformToBytes("2"), 2097152);
    // The whole comes first and the finished part second: 1 / 4 = 0.25.
    EXPECT_DOUBLE_EQ(OVFileTools::getProgress(4, 1), 0.25);
}

TEST(FileToolsTest, FoldersFilesAndSizes) {
    const std::string docs = OVFileTools::getUserDocumentDirectoryPath();
    ASSERT_FALSE(docs.empty());
    EXPECT_EQ(docs, OVFileTools::documentsDirectoryPath());
    // These three paths end in a slash while the documents path does not, so callers append names
    // differently: the checks below write docs + "/dl", the extension test writes dataFilePath() +
    // "Logs".
    EXPECT_EQ(OVFileTools::docFilePath(), platform::homeDirectory() + "/Documents/");
    EXPECT_EQ(OVFileTools::dataFilePath(), platform::homeDirectory() + "/Library/Caches/");
    EXPECT_EQ(OVFileTools::tempFilePath(), platform::homeDirectory() + "/tmp/");

    EXPECT_EQ(OVFileTools::getTempFolderPathWithBasepath("dl"), docs + "/dl/Temp");
    EXPECT_TRUE(fs::is_directory(docs + "/dl/Temp"));
    // One base folder with several sub-paths gives one result per sub-path in the same order.
    // "b/c" needs its intermediate folder made too.
    auto made = OVFileTools::getTargetFloderPathWithBasepath("rec", {"a", "b/c"});
    EXPECT_EQ(made, (std::vector<std::string>{docs + "/rec/a", docs + "/rec/b/c"}));
    EXPECT_TRUE(fs::is_directory(docs + "/rec/b/c"));

    // A file where the folder should go: the path comes back, the folder does not exist.
    touch(docs + "/blocked");
    EXPECT_EQ(OVFileTools::getTargetPathWithBasepath("blocked", "x"), docs + "/blocked/x");
    EXPECT_FALSE(fs::exists(docs + "/blocked/x"));

    EXPECT_EQ(OVFileTools::creatFile("note.txt"), docs + "/note.txt");
    // The file from the call above now exists, and an existing file gives no path. A caller can
    // therefore tell a new file from an old one.
    EXPECT_EQ(OVFileTools::creatFile("note.txt"), std::nullopt);
    EXPECT_EQ(OVFileTools::creatFile("blocked/inner.txt"), std::nullopt);  // cannot be created
    EXPECT_TRUE(OVFileTools::isExistFile(docs + "/note.txt"));
    EXPECT_FALSE(OVFileTools::isExistFile(docs + "/none"));

    // 3 * 1024 * 1024 / 2 is 1572864 bytes, so the expected 1.5 shows that the result is in units
    // of 1048576 bytes.
    touch(docs + "/big.bin", 3 * 1024 * 1024 / 2);
    EXPECT_FLOAT_EQ(OVFileTools::fileSizeAtPath(docs + "/big.bin"), 1.5f);
    // A missing file gives 0, the same answer as an empty one.
    EXPECT_FLOAT_EQ(OVFileTools::fileSizeAtPath(docs + "/none"), 0);
}

TEST(FileToolsTest, FilesByExtensionAndUnlistableFolders) {
    const fs::path root = OVFileTools::dataFilePath() + "Logs";
    touch(root / "a.log");
    touch(root / "deep/b.log");
    touch(root / "crash.LOG");
    touch(root / "c.log.txt");
    auto found = OVFileTools::getDocumentsNameType("log", root.string());
    // The search goes into subfolders and compares the last extension with its case: "crash.LOG"
    // and "c.log.txt" stay out. The vector comparison also fixes the order of the results.
    EXPECT_EQ(found, (std::vector<std::string>{(root / "a.log").string(), (root / "deep/b.log").string()}));
    // A file given as the folder: nothing found, nothing thrown.
    EXPECT_TRUE(OVFileTools::getDocumentsNameType("log", (root / "a.log").string()).empty());
    EXPECT_TRUE(OVFileTools::getDocumentsNameType("log", (root / "missing").string()).empty());
    // A folder holding just the log files above, a plain file and a missing path add no entry, and
    // none of them stops the call.
    EXPECT_TRUE(
        OVFileTools::getAllFinishFilesListWithPatharr({root.string(), (root / "a.log").string(), "/nope"})
            .empty());
}

TEST(FileToolsTest, FolderTreeStopsAtLinksBackIntoTheWalk) {
    const fs::path root = OVFileTools::documentsDirectoryPath() + "/tree";
    touch(root / "f.txt");
    touch(root / "sub/g.txt");
    // The link points from inside the tree back to its root. A walk that followed it without
    // remembering where it had been would descend through sub/loop/sub/loop without end.
    fs::create_directory_symlink(root, root / "sub/loop");
    auto nodes = OVFrameworkFilePath::filePathArray(root.string());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].fileName, "f.txt");
    EXPECT_FALSE(nodes[0].isDir);
    // A file has no child list at all, while the link further down has one that is empty. Code
    // that reads subPaths must keep the two cases apart.
    EXPECT_FALSE(nodes[0].subPaths);
    EXPECT_EQ(nodes[1].description(), "sub");
    ASSERT_TRUE(nodes[1].isDir);
    ASSERT_EQ(nodes[1].subPaths->size(), 2u);
    EXPECT_EQ(nodes[1].subPaths->at(0).path, (root / "sub/g.txt").string());
    const auto& loop = nodes[1].subPaths->at(1);
    EXPECT_EQ(loop.fileName, "loop");
    EXPECT_TRUE(loop.isDir);
    // The link is still listed as a folder, but the walk does not enter it again.
    EXPECT_TRUE(loop.subPaths && loop.subPaths->empty());
    // A file is no folder to list.
    EXPECT_TRUE(OVFrameworkFilePath::filePathArray((root / "f.txt").string()).empty());
}

TEST(FileToolsTest, DiskSpace) {
    EXPECT_GT(OVFileTools::getTotalDiskspace(), 0u);
    EXPECT_LE(OVFileTools::getFreeDiskspace(), OVFileTools::getTotalDiskspace());
    auto info = OVFileTools::getDiskSpaceInfo();
    ASSERT_TRUE(info);
    // Only the fixed middle of the text is compared, since the figures around it depend on the
    // machine's disk.
    EXPECT_NE(info->find(" GB 可用/总共 "), std::string::npos);
}

TEST(FileToolsTest, DiskSpaceOfASandboxThatCannotExist) {
    orvi::loopback::TempHome home;
    touch(home.path() / "file");
    // The home is placed below a regular file, so neither it nor a folder under it can be created
    // or queried. The checks that follow are non-fatal, so the variable is set back even when one
    // of them fails.
    setenv("ORVI_HOME", (home.path() / "file/home").c_str(), 1);  // ENOTDIR all the way
    EXPECT_EQ(OVFileTools::getFreeDiskspace(), 0u);
    EXPECT_EQ(OVFileTools::getTotalDiskspace(), 0u);
    EXPECT_FALSE(OVFileTools::getDiskSpaceInfo());
    setenv("ORVI_HOME", home.path().c_str(), 1);
}

TEST(FileToolsTest, DownloadListDates) {
    // The dates are read and written in local time. tzset() makes the C library take up the new
    // zone, without which the fixed millisecond value would depend on the machine.
    setenv("TZ", "UTC", 1);
    tzset();
    auto date = OVFileTools::makeDate("03-05 15:04:05");
    ASSERT_TRUE(date);
    // The text carries no year, and the result falls in 2000. March 5 is 31 + 29 + 4 = 64 days
    // after January 1.
    EXPECT_EQ(*date, 952268645000);  // 2000-03-05 15:04:05 UTC
    EXPECT_EQ(OVFileTools::dateToString(*date), "03-05 15:04:05");
    // Rejected in turn: nothing, a date without a time, month 13, April 31, hour 25 and a trailing
    // character. Out-of-range values are not carried over into the next month or day.
    for (const char* bad :
         {"", "3-5", "13-01 00:00:00", "04-31 10:00:00", "03-05 25:00:00", "03-05 15:04:05x"}) {
        EXPECT_FALSE(OVFileTools::makeDate(bad)) << bad;
    }
    unsetenv("TZ");
    tzset();
}

TEST(FileToolsTest, SearchHistoryMovesARepeatToTheFront) {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // With no "empId" stored, the key still has a fixed text in the place of the id.
    EXPECT_EQ(OVFileTools::searchHistoryKey(), "(null)data");
    // The id is part of the key, so it has to be stored before the searches are added. Otherwise
    // they would land in the list of the "(null)data" key.
    defaults.setObject("E42", "empId");
    ASSERT_EQ(OVFileTools::searchHistoryKey(), "E42data");
    OVFileTools::addSearchHistory("math");
    OVFileTools::addSearchHistory("art");
    OVFileTools::addSearchHistory("math");
    OVFileTools::addSearchHistory(std::nullopt);
    OVFileTools::addSearchHistory("");
    // Newest first: "math", then "art" before it, then "math" again moves up and its old entry
    // goes. The absent and the empty text add nothing.
    EXPECT_EQ(defaults.stringArrayForKey("E42data"), (std::vector<std::string>{"math", "art"}));
}

}  // namespace
