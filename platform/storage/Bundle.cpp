/*
 * Finds files in a resource folder, reads the folder's Info.json and looks up translated texts.
 * The main bundle's folder is searched for once and kept, with its bundle, under a mutex. A
 * resource lookup builds a path below the folder, refuses names that step out by "..", and checks
 * that the file exists. A translation goes from the language setting to a language folder, opened
 * as a bundle of its own, and through its string tables in order; if a step finds nothing, the key
 * itself comes back.
 */
#include "platform/storage/Bundle.h"

#include "platform/core/Log.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/StringsTable.h"
#include "platform/storage/UserDefaults.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBundleTag = "storage";

// The main bundle's records are never destroyed: threads still running at exit (the URL
// session's, reading settings) may ask for the main bundle during static destruction.
struct MainBundle {
    std::mutex mu;
    std::string override;
    std::optional<std::string> searched;
    std::optional<Bundle> found;
};
MainBundle& mainBundleState() {
    static auto* state = new MainBundle;
    return *state;
}

fs::path executableDir() {
    std::error_code ec;
    // On failure the result is empty; findMainBundlePath() then skips its walk and ends with the
    // relative path "resources".
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

bool isResourceFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p / "Info.json", ec);
}

// $ORVI_SOURCE_DIR/resources, else `resources` beside the executable or in one of its parent
// folders (the build tree sits in the source tree) — the order the settings use too.
std::string findMainBundlePath() {
    if (const char* src = std::getenv("ORVI_SOURCE_DIR"); src != nullptr && *src != '\0') {
        if (isResourceFolder(fs::path(src) / "resources")) return (fs::path(src) / "resources").string();
    }
    const fs::path exeDir = executableDir();
    // For /src/build/bin/app this tries /src/build/bin, /src/build, /src and then /. The parent of
    // "/" is "/" itself, never empty, so the break is what ends the walk.
    for (fs::path dir = exeDir; !dir.empty(); dir = dir.parent_path()) {
        if (isResourceFolder(dir / "resources")) return (dir / "resources").string();
        // An installed SDK: PREFIX/bin/program finds PREFIX/share/orvi/resources.
        if (isResourceFolder(dir / "share" / "orvi" / "resources"))
            return (dir / "share" / "orvi" / "resources").string();
        if (dir == dir.parent_path()) break;
    }
    // Reached when no folder with an Info.json was found. The path may not exist; loadInfo() then
    // yields an empty object.
    return (exeDir.empty() ? fs::path("resources") : exeDir / "resources").string();
}

// Never returns null, so lookups use info_ without a check. A missing file gives an empty object
// silently, an unreadable or malformed one gives it with a warning.
std::shared_ptr<const Json> loadInfo(const std::string& bundlePath) {
    std::string infoPath = (fs::path(bundlePath) / "Info.json").string();
    if (FileManager::fileExists(infoPath)) {
        if (auto bytes = FileManager::readFile(infoPath, 1u << 20)) {
            JsonParseOptions options;
            options.allowFragments = false;
            auto parsed = parseJson(*bytes, options);
            if (parsed && parsed->is_object()) return std::make_shared<const Json>(std::move(parsed).value());
        }
        logWarn(kBundleTag, "bundle information {} ignored: not a JSON object", infoPath);
    }
    return std::make_shared<const Json>(Json::object());
}

// A resource name or folder stays inside its bundle: relative, without "..".
bool staysInside(std::string_view relative) {
    if (relative.empty()) return true;
    fs::path p{std::string(relative)};
    // Joining an absolute path with /= would replace the bundle's folder instead of extending it.
    if (p.is_absolute()) return false;
    // Compared by path component, so "a..b" passes, while "a/../b" is refused even though it would
    // end inside.
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    return true;
}

std::string infoText(const Json& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    // A version written as the number 42 is accepted like the string "42"; other JSON types count
    // as absent.
    if (it->is_number()) return jsonNumberText(*it);
    return {};
}

}  // namespace

Bundle::Bundle(std::string path) : path_(std::move(path)), info_(loadInfo(path_)) {}

// One cache serves both the override and the searched path, and is rebuilt when the wanted path
// differs from its own. A path set later thus takes effect on the next call, an empty one returns
// to the search result, and setting the same path again does not reread Info.json.
Bundle Bundle::mainBundle() {
    auto& [mu, override, searched, found] = mainBundleState();
    std::lock_guard<std::mutex> lock(mu);
    if (!override.empty()) {
        if (!found || found->path_ != override) found.emplace(Bundle(override));
        return *found;
    }
    if (!searched) searched = findMainBundlePath();
    if (!found || found->path_ != *searched) found.emplace(Bundle(*searched));
    return *found;
}

void Bundle::setMainBundlePath(std::string path) {
    auto& state = mainBundleState();
    std::lock_guard<std::mutex> lock(state.mu);
    state.override = std::move(path);
}

std::optional<Bundle> Bundle::bundleWithPath(const std::string& path) {
    if (!FileManager::isDirectory(path)) return std::nullopt;
    return Bundle(path);
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view subdirectory) const {
    if (name.empty()) return std::nullopt;
    // ".png" and "png" both work: with name "icon" and subdirectory "img" the result is
    // img/icon.png below the bundle.
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    // Checked after name and type are joined, because the type could bring in a folder part too.
    if (!staysInside(file) || !staysInside(subdirectory)) return std::nullopt;
    fs::path p = fs::path(path_);
    if (!subdirectory.empty()) p /= std::string(subdirectory);
    p /= file;
    std::string s = p.string();
    if (!FileManager::fileExists(s)) return std::nullopt;
    return s;
}

std::optional<Json> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    auto it = info_->find(std::string(key));
    if (it == info_->end()) return std::nullopt;
    return *it;
}

std::string Bundle::bundleIdentifier() const {
    return infoText(*info_, "CFBundleIdentifier");
}
std::string Bundle::bundleName() const {
    return infoText(*info_, "CFBundleName");
}
std::string Bundle::bundleVersion() const {
    return infoText(*info_, "CFBundleVersion");
}
std::string Bundle::shortVersionString() const {
    return infoText(*info_, "CFBundleShortVersionString");
}

namespace {

// The fragments "Localizable.<module>.strings" of a folder, in name order; the listing is kept
// while the folder's modification time stays the same.
std::vector<std::string> localizableFragments(const std::string& folder) {
    struct Entry {
        fs::file_time_type stamp;
        std::vector<std::string> paths;
    };
    static std::mutex mu;
    static std::map<std::string, Entry> listings;
    std::error_code ec;
    // Read before the listing: if the folder changes while it is being listed, the older stamp is
    // stored and the next call lists again.
    auto stamp = fs::last_write_time(folder, ec);
    if (ec) return {};
    {
        std::lock_guard lock(mu);
        auto it = listings.find(folder);
        if (it != listings.end() && it->second.stamp == stamp) return it->second.paths;
    }
    std::vector<std::string> paths;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view prefix = "Localizable.", suffix = ".strings";
        // The length test keeps out "Localizable.strings" (19 characters against 12 + 8), which
        // matches both ends by sharing its dot.
        if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
            name.ends_with(suffix) && it->is_regular_file(ec))
            paths.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting makes the same fragment win each time two of them
    // hold a key.
    std::sort(paths.begin(), paths.end());
    std::lock_guard lock(mu);
    listings[folder] = Entry{stamp, paths};
    return paths;
}

}  // namespace

std::vector<std::string> Bundle::stringsTablePaths(std::string_view table) const {
    std::string name = table.empty() ? std::string("Localizable") : std::string(table);
    std::vector<std::string> paths;
    // The plain table goes before the fragments, and localizedString() takes the first hit, so its
    // entries win over theirs.
    if (auto path = pathForResource(name, "strings")) paths.push_back(*path);
    if (name == "Localizable")
        for (auto& fragment : localizableFragments(path_)) paths.push_back(fragment);
    return paths;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value,
                                    std::string_view table) const {
    for (const auto& path : stringsTablePaths(table)) {
        if (auto strings = StringsTable::cached(path)) {
            if (const std::string* hit = strings->find(key)) return *hit;
        }
    }
    return std::string(value.empty() ? key : value);
}

// With "de" set, the main bundle's de.lproj is searched. A missing setting, folder or entry gives
// the key back; no other language is tried.
std::string localizedString(std::string_view key) {
    auto language = UserDefaults::standardUserDefaults().stringForKey("appLanguage");
    if (!language || language->empty()) return std::string(key);
    auto folder = Bundle::mainBundle().pathForResource(*language, "lproj");
    if (!folder) return std::string(key);
    auto bundle = Bundle::bundleWithPath(*folder);
    if (!bundle) return std::string(key);
    return bundle->localizedString(key, {}, "Localizable");
}

}  // namespace platform
