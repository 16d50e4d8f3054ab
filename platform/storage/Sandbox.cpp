/*
 * Works out the home folder from the environment on every call and derives the other folders from
 * it. Nothing is cached, so a changed variable takes effect at the next call, and a deleted folder
 * is made again.
 */
#include "platform/storage/Sandbox.h"

#include "platform/core/Log.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string userHome() {
    std::string home = envOrEmpty("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "/tmp";
}

// Creates missing parents too. A failure is only logged and the path is returned all the same, so
// callers notice it when they use the folder.
std::string ensured(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) logWarn("storage", "cannot create folder {}: {}", p.string(), ec.message());
    return p.lexically_normal().string();
}

fs::path root() {
    std::string home = envOrEmpty("ORVI_HOME");
    if (!home.empty()) return fs::path(home);
    std::string data = envOrEmpty("XDG_DATA_HOME");
    if (!data.empty()) return fs::path(data) / "orvi";
    return fs::path(userHome()) / ".local" / "share" / "orvi";
}

}  // namespace

std::string homeDirectory() {
    // Normalising keeps a final "/", as in "/data/orvi/", so it is trimmed here; the size test
    // preserves the root folder "/".
    std::string p = ensured(root());
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string documentsDirectory() {
    return ensured(fs::path(homeDirectory()) / "Documents");
}
std::string libraryDirectory() {
    return ensured(fs::path(homeDirectory()) / "Library");
}
std::string cachesDirectory() {
    return ensured(fs::path(homeDirectory()) / "Library" / "Caches");
}
std::string preferencesDirectory() {
    return ensured(fs::path(homeDirectory()) / "Library" / "Preferences");
}
std::string temporaryDirectory() {
    return ensured(fs::path(homeDirectory()) / "tmp");
}

}  // namespace platform
