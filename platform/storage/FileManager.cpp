/*
 * Does file and folder work through POSIX calls and std::filesystem, turning failures into false,
 * an empty optional or an error text built by failure(). The std::filesystem calls use the
 * overloads taking a std::error_code, so their errors arrive as values. createFile and
 * writeFileAtomically both send their bytes through writeAll. The only shared state is the rename
 * hook, kept behind a mutex; writeFileAtomically calls it between finishing the temporary file and
 * renaming it.
 */
#include "platform/storage/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Takes the errno value as an argument, so a caller can save it before close() or another call
// overwrites it.
std::string failure(std::string_view what, const std::string& path, int err) {
    return fmt::format("{} {}: {}", what, path, std::strerror(err));
}

std::string failure(std::string_view what, const std::string& path, const std::error_code& ec) {
    return fmt::format("{} {}: {}", what, path, ec.message());
}

std::mutex& hookMutex() {
    static std::mutex mu;
    return mu;
}
std::function<void(const std::string&)>& renameHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// write() may take fewer bytes than asked, so the view shrinks by n until nothing is left: of 10
// bytes with 4 taken, the next call sends the last 6. On false, errno still holds the reason and
// part of the data may already be in the file.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<struct statvfs> fsStats(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

}  // namespace

// Uses lstat, so a link whose target is gone still counts as existing; isDirectory uses stat and
// judges the target instead.
bool FileManager::fileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool FileManager::isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<void> FileManager::createDirectory(const std::string& path, bool withIntermediates) {
    if (withIntermediates) {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) return makeErr(failure("cannot create folder", path, ec));
        // Confirms that the path really is a folder, or a link to one, before success is reported.
        if (!isDirectory(path)) return makeErr(failure("cannot create folder", path, ENOTDIR));
        return {};
    }
    // mkdir alone fails when a parent is missing or when something, even a folder, already has
    // this name.
    if (::mkdir(path.c_str(), 0755) != 0) return makeErr(failure("cannot create folder", path, errno));
    return {};
}

bool FileManager::createFile(const std::string& path, std::string_view contents) {
    // O_EXCL makes the existence check and the creation one step, so two callers racing for a path
    // cannot both succeed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, contents);
    // close() stands first so that it runs even after a failed write; its own failure also counts,
    // and the partial file is then unlinked.
    ok = (::close(fd) == 0) && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

Result<void> FileManager::removeItem(const std::string& path) {
    // remove_all reports no error for a missing path, so absence has to be caught here. The lstat
    // check lets a dangling link through to be removed.
    if (!fileExists(path)) return makeErr(failure("cannot remove", path, ENOENT));
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return makeErr(failure("cannot remove", path, ec));
    return {};
}

// Follows links, and gives nothing for folders, devices and other non-regular files.
std::optional<uint64_t> FileManager::fileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

Result<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    // A failed open or increment ends the loop through ec, and the names gathered so far are
    // dropped rather than returned as a complete list.
    if (ec) return makeErr(failure("cannot list", path, ec));
    std::sort(names.begin(), names.end());
    return names;
}

Result<std::vector<std::string>> FileManager::subpathsOfDirectory(const std::string& path) {
    std::error_code ec;
    std::vector<std::string> paths;
    const fs::path base(path);
    for (fs::recursive_directory_iterator it(base, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        paths.push_back(it->path().lexically_relative(base).string());
    }
    if (ec) return makeErr(failure("cannot list", path, ec));
    // Plain byte order puts "a" before "a/b", as a prefix sorts first, but a sibling such as "a-b"
    // can fall between them because "-" is below "/".
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::optional<uint64_t> FileManager::freeSpace(const std::string& path) {
    auto st = fsStats(path);
    if (!st) return std::nullopt;
    // Widened to 64 bits before multiplying: 1000 available blocks of 4096 bytes give 4096000.
    return static_cast<uint64_t>(st->f_bavail) * st->f_frsize;
}

std::optional<uint64_t> FileManager::totalSpace(const std::string& path) {
    auto st = fsStats(path);
    if (!st) return std::nullopt;
    return static_cast<uint64_t>(st->f_blocks) * st->f_frsize;
}

Result<std::string> FileManager::readFile(const std::string& path, std::size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return makeErr(failure("cannot read", path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // When fstat itself failed, st is still zeroed and not a folder, so errno is the reason
        // used.
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return makeErr(failure("cannot read", path, err));
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return makeErr(fmt::format("cannot read {}: {} bytes exceed {}", path, st.st_size, maxBytes));
    }
    std::string data;
    char buf[16384];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return makeErr(failure("cannot read", path, err));
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        // Checked again while reading, since the file can grow after fstat or report a size
        // smaller than what it yields.
        if (data.size() > maxBytes) {
            ::close(fd);
            return makeErr(fmt::format("cannot read {}: more than {} bytes", path, maxBytes));
        }
    }
    ::close(fd);
    return data;
}

Result<void> FileManager::writeFileAtomically(const std::string& path, std::string_view contents,
                                              mode_t mode) {
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file shares the target's folder because rename() cannot cross file systems.
    // "/a/b.json" gives "/a/.b.json.tmp-XXXXXX", and mkostemp replaces the six X in place.
    std::string temp = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return makeErr(failure("cannot write", path, errno));
    int err = 0;
    // The chain stops at the first failing step, so errno belongs to that step. fchmod sets the
    // exact mode, as mkostemp creates the file with 0600. The fsync must precede the rename, or a
    // crash could leave the new name on incomplete data.
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, contents) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
        std::function<void(const std::string&)> hook;
        {
            // The hook is copied under the lock and called outside it, so it may itself set
            // another hook without deadlock.
            std::lock_guard<std::mutex> lock(hookMutex());
            hook = renameHook();
        }
        if (hook) hook(temp);
        if (::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    }
    if (err != 0) {
        ::unlink(temp.c_str());
        return makeErr(failure("cannot write", path, err));
    }
    // Syncing the folder makes the rename itself durable. The new contents are already in place by
    // now, so a failure here does not turn the write into an error.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

void FileManager::setBeforeAtomicRenameHook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(hookMutex());
    renameHook() = std::move(hook);
}

}  // namespace platform
