/*
 * Checks the sandbox folder lookup and the file operations against real folders on disk. The tests
 * build paths with pathInHome and use writeRaw and readRaw to set up and inspect bytes without
 * going through FileManager, so a fault there cannot hide itself. The home folder comes from the
 * environment, so ORVI_HOME has to be set before a test starts. Failure cases look at what is left
 * on disk as well as at the returned result.
 */
#include "platform/storage/FileManager.h"

#include "platform/storage/Sandbox.h"
#include "platform/tests/storage/StorageTestUtil.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace platform;

namespace {

using namespace orvi::test;

TEST(Sandbox, FoldersLiveUnderOrviHomeAndAreCreatedOnDemand) {
    const std::string home = std::getenv("ORVI_HOME");
    EXPECT_EQ(documentsDirectory(), home + "/Documents");
    EXPECT_EQ(cachesDirectory(), home + "/Library/Caches");
    EXPECT_EQ(preferencesDirectory(), home + "/Library/Preferences");
    EXPECT_EQ(temporaryDirectory(), home + "/tmp");
    for (const auto& dir :
         {documentsDirectory(), cachesDirectory(), preferencesDirectory(), temporaryDirectory()}) {
        // The test makes none of these folders itself; asking for a path is expected to leave the
        // folder in place.
        EXPECT_TRUE(FileManager::isDirectory(dir)) << dir;
    }
}

TEST(Sandbox, WithoutOrviHomeFallsBackToXdgThenHome) {
    const std::string home = std::getenv("ORVI_HOME");
    unsetenv("ORVI_HOME");
    setenv("XDG_DATA_HOME", (home + "/xdg").c_str(), 1);
    EXPECT_EQ(homeDirectory(), home + "/xdg/orvi");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (home + "/user").c_str(), 1);
    EXPECT_EQ(documentsDirectory(), home + "/user/.local/share/orvi/Documents");
    // The environment belongs to the whole process, and pathInHome depends on it through
    // homeDirectory, so the variable has to be put back.
    setenv("ORVI_HOME", home.c_str(), 1);
}

TEST(FileManager, CreatesFoldersWithAndWithoutIntermediates) {
    const std::string deep = pathInHome("a/b/c");
    EXPECT_FALSE(FileManager::createDirectory(deep, false).ok());  // parents missing
    ASSERT_TRUE(FileManager::createDirectory(deep, true).ok());
    EXPECT_TRUE(FileManager::isDirectory(deep));
    EXPECT_TRUE(FileManager::createDirectory(deep, true).ok());    // existing folder is fine
    EXPECT_FALSE(FileManager::createDirectory(deep, false).ok());  // but not without intermediates

    writeRaw(pathInHome("file"), "x");
    // A parent that is a regular file cannot be turned into a folder, so asking for intermediates
    // does not help. The error text has to name the path.
    auto underFile = FileManager::createDirectory(pathInHome("file/sub"), true);
    ASSERT_FALSE(underFile.ok());
    EXPECT_NE(underFile.error().find("file/sub"), std::string::npos);
    EXPECT_FALSE(FileManager::createDirectory(pathInHome("file"), true).ok());  // a file is not a folder
}

TEST(FileManager, CreateFileOnlyWhereNothingExists) {
    const std::string p = pathInHome("new.txt");
    EXPECT_TRUE(FileManager::createFile(p, "hello"));
    EXPECT_FALSE(FileManager::createFile(p, "again"));
    // "hello" and "again" are both 5 bytes long, so the size below could not reveal an overwrite;
    // only the content can.
    EXPECT_EQ(readRaw(p), "hello");
    EXPECT_EQ(FileManager::fileSize(p), 5u);
    // createFile does not make the missing parent folder.
    EXPECT_FALSE(FileManager::createFile(pathInHome("missing/x.txt")));
}

TEST(FileManager, RemovesTreesListsRecursivelyAndSizes) {
    // writeRaw makes parent folders, so "tree" and "tree/b" come into being here.
    writeRaw(pathInHome("tree/b/deep.log"), "12345");
    writeRaw(pathInHome("tree/a.txt"), "");
    writeRaw(pathInHome("tree/b/z.log"), "1");
    ASSERT_TRUE(FileManager::createDirectory(pathInHome("tree/empty"), false).ok());

    auto top = FileManager::contentsOfDirectory(pathInHome("tree"));
    ASSERT_TRUE(top.ok());
    // Listings are sorted by name, not by creation: "b" existed before "a.txt". This one stays on
    // a single level and includes folders.
    EXPECT_EQ(*top, (std::vector<std::string>{"a.txt", "b", "empty"}));
    auto all = FileManager::subpathsOfDirectory(pathInHome("tree"));
    ASSERT_TRUE(all.ok());
    // Paths are relative to the listed folder, and a folder comes right before its own contents.
    EXPECT_EQ(*all, (std::vector<std::string>{"a.txt", "b", "b/deep.log", "b/z.log", "empty"}));

    EXPECT_EQ(FileManager::fileSize(pathInHome("tree/b/deep.log")), 5u);
    // A folder has no size, and neither has a missing item; both give an empty optional instead of
    // 0.
    EXPECT_EQ(FileManager::fileSize(pathInHome("tree/b")), std::nullopt);
    EXPECT_EQ(FileManager::fileSize(pathInHome("tree/none")), std::nullopt);
    EXPECT_FALSE(FileManager::contentsOfDirectory(pathInHome("tree/a.txt")).ok());

    ASSERT_TRUE(FileManager::removeItem(pathInHome("tree")).ok());
    EXPECT_FALSE(FileManager::fileExists(pathInHome("tree")));
    // Removing something that is already gone counts as a failure.
    EXPECT_FALSE(FileManager::removeItem(pathInHome("tree")).ok());
}

TEST(FileManager, ListingDoesNotFollowALinkBackToAParent) {
    writeRaw(pathInHome("loop/f"), "x");
    // The link points at its own parent, so following it would yield "back/f", "back/back/f" and
    // so on. The link is listed as a name but not entered.
    std::filesystem::create_directory_symlink(pathInHome("loop"), pathInHome("loop/back"));
    auto all = FileManager::subpathsOfDirectory(pathInHome("loop"));
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(*all, (std::vector<std::string>{"back", "f"}));
}

TEST(FileManager, DiskSpace) {
    auto free = FileManager::freeSpace(homeDirectory());
    auto total = FileManager::totalSpace(homeDirectory());
    ASSERT_TRUE(free && total);
    EXPECT_GT(*total, 0u);
    EXPECT_LE(*free, *total);
    // A path that does not exist gives no value, which callers can tell apart from a full disk.
    EXPECT_FALSE(FileManager::freeSpace(pathInHome("nowhere")));
}

TEST(FileManager, AtomicWriteReplacesWholeFileWithItsMode) {
    const std::string p = pathInHome("data/state.json");
    ASSERT_TRUE(FileManager::createDirectory(pathInHome("data"), true).ok());
    // The long content goes first: had the second write reused the file without shortening it,
    // "short" would be followed by 99995 leftover letters.
    ASSERT_TRUE(FileManager::writeFileAtomically(p, std::string(100000, 'a'), 0600).ok());
    ASSERT_TRUE(FileManager::writeFileAtomically(p, "short", 0600).ok());
    EXPECT_EQ(readRaw(p), "short");
    EXPECT_EQ(fileMode(p), 0600u);
    EXPECT_EQ(namesIn(pathInHome("data")), std::vector<std::string>{"state.json"});
    EXPECT_EQ(FileManager::readFile(p).value(), "short");
}

TEST(FileManager, FailedWritesLeaveNothingBehind) {
    ASSERT_TRUE(FileManager::createDirectory(pathInHome("w/folder"), true).ok());
    writeRaw(pathInHome("w/plain"), "keep");
    // A folder where the file should go (EISDIR) and a file where a folder should be (ENOTDIR).
    EXPECT_FALSE(FileManager::writeFileAtomically(pathInHome("w/folder"), "x").ok());
    EXPECT_FALSE(FileManager::writeFileAtomically(pathInHome("w/plain/x"), "x").ok());
    EXPECT_EQ(readRaw(pathInHome("w/plain")), "keep");
    // The order of a directory iterator is unspecified, so the names are sorted before comparing.
    // An extra name would be a temporary file left by one of the failed writes.
    auto names = namesIn(pathInHome("w"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(FileManager::isDirectory(pathInHome("w/folder")));
}

TEST(FileManager, ReadRefusesFoldersMissingFilesAndOversizedFiles) {
    EXPECT_FALSE(FileManager::readFile(homeDirectory()).ok());
    EXPECT_FALSE(FileManager::readFile(pathInHome("none")).ok());
    writeRaw(pathInHome("big"), std::string(1000, 'x'));
    // The size limit is inclusive: 1000 bytes are refused with a limit of 999 and read in full
    // with 1000.
    EXPECT_FALSE(FileManager::readFile(pathInHome("big"), 999).ok());
    EXPECT_EQ(FileManager::readFile(pathInHome("big"), 1000)->size(), 1000u);
}

}  // namespace
