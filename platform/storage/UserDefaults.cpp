/*
 * Holds a JSON object in memory as the working copy of a settings file, read once at construction
 * and written back whole on a change. The typed getters work on a copy that objectForKey takes
 * under mu_, so conversion runs with the lock released; the typed setters go through setObject. A
 * change sets dirty_ and tries the write at once. Only a successful write clears dirty_, which is
 * how synchronize() knows that something is still pending.
 */
#include "platform/storage/UserDefaults.h"

#include "platform/core/Log.h"
#include "platform/json/RecordMapper.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <cmath>
#include <filesystem>

namespace platform {

namespace {

constexpr std::string_view kUserDefaultsTag = "storage";

Json loadValues(const std::string& path) {
    if (!FileManager::fileExists(path)) return Json::object();
    auto bytes = FileManager::readFile(path, 16u << 20);
    if (!bytes) {
        logWarn(kUserDefaultsTag, "user defaults unreadable, starting empty: {}", bytes.error());
        return Json::object();
    }
    JsonParseOptions options;
    options.allowFragments = false;
    options.logErrors = false;
    auto parsed = parseJson(*bytes, options);
    // Valid JSON of another shape is refused too: `[1, 2]` parses, but the accessors look values
    // up by key. In that case there is no parse error to print, hence the fixed text in the log
    // line.
    if (!parsed || !parsed->is_object()) {
        logWarn(kUserDefaultsTag, "user defaults {} corrupt, starting empty: {}", path,
                parsed ? std::string("not a JSON object") : parsed.error());
        return Json::object();
    }
    return std::move(parsed).value();
}

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() {
    // Allocated once and not deleted, so code running during process exit can still use the
    // reference.
    static UserDefaults* shared = [] {
        std::string id = Bundle::mainBundle().bundleIdentifier();
        // The identifier becomes a file name, so one with a slash or a leading dot, such as
        // "../x", is replaced. The empty check must come first, because front() on an empty string
        // is undefined.
        if (id.empty() || id.find('/') != std::string::npos || id.front() == '.') id = "orvi";
        return new UserDefaults((std::filesystem::path(preferencesDirectory()) / (id + ".json")).string());
    }();
    return *shared;
}

// path_ is declared before values_ and so is initialised first; loadValues must read path_, as
// filePath has been moved from.
UserDefaults::UserDefaults(std::string filePath) : path_(std::move(filePath)), values_(loadValues(path_)) {}

std::optional<Json> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number()) return jsonNumberText(*v);
    return std::nullopt;
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto v = objectForKey(key);
    int64_t out = 0;
    if (v) mapping::readSigned(JsonCursor(*v), INT64_MIN, INT64_MAX, out, MapPolicy{});
    return out;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    auto v = objectForKey(key);
    double out = 0;
    if (v) mapping::readReal(JsonCursor(*v), out, MapPolicy{});
    return out;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    auto v = objectForKey(key);
    bool out = false;
    if (v) mapping::readFlag(JsonCursor(*v), out, MapPolicy{});
    return out;
}

std::optional<Json> UserDefaults::arrayForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->is_array()) return std::nullopt;
    return v;
}

std::optional<Json> UserDefaults::dictionaryForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->is_object()) return std::nullopt;
    return v;
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(std::string_view key) const {
    auto v = arrayForKey(key);
    if (!v) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& e : *v) {
        // One element that is not a text refuses the whole array: ["a", 1] gives nothing, while []
        // gives an empty vector.
        if (!e.is_string()) return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

void UserDefaults::setObject(Json value, std::string_view key) {
    // Handled before mu_ is taken: removeObjectForKey locks the same non-recursive mutex, so
    // calling it with the lock held would deadlock.
    if (value.is_null() || value.is_discarded()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard<std::mutex> lock(mu_);
    values_[std::string(key)] = std::move(value);
    changed();
}

void UserDefaults::setInteger(int64_t value, std::string_view key) {
    setObject(Json(value), key);
}

void UserDefaults::setDouble(double value, std::string_view key) {
    // JSON has no NaN or infinity; such a value is stored as 0 rather than lost as null.
    setObject(Json(std::isfinite(value) ? value : 0.0), key);
}

void UserDefaults::setBool(bool value, std::string_view key) {
    setObject(Json(value), key);
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard<std::mutex> lock(mu_);
    // Removing an absent key changes nothing, so the file is not rewritten.
    if (values_.erase(std::string(key)) == 0) return;
    changed();
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mu_);
    return !dirty_ || writeLocked();
}

Json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(mu_);
    return values_;
}

void UserDefaults::changed() {
    // Set before the write, whose result is ignored here: after a failure dirty_ simply stays
    // true.
    dirty_ = true;
    writeLocked();
}

// The caller must hold mu_, since values_ and dirty_ are used without locking.
bool UserDefaults::writeLocked() {
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    // A bare file name such as "a.json" has an empty parent path and needs no directory.
    if (!dir.empty() && !FileManager::isDirectory(dir.string())) {
        (void)FileManager::createDirectory(dir.string(), true);  // a failure shows in the write below
    }
    auto written = FileManager::writeFileAtomically(path_, dumpJson(values_, 2) + "\n", 0600);
    if (!written) {
        logWarn(kUserDefaultsTag, "user defaults not saved: {}", written.error());
        return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace platform
