#include "platform/net/Settings.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <cstdlib>

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTag = "Settings";

// Reads a JSON object from a file; nothing when the file is missing, unreadable or not an object.
std::optional<Json> readObject(const fs::path& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
    auto bytes = FileManager::readFile(path.string(), 1u << 20);
    JsonParseOptions options;
    options.allowFragments = false;
    auto parsed = bytes ? parseJson(*bytes, options) : Result<Json>(makeErr(std::string("unreadable")));
    if (!parsed || !parsed->is_object()) {
        logWarn(kTag, "ignoring {}: not a JSON object", path.string());
        return std::nullopt;
    }
    return std::move(parsed).value();
}

// Member-by-member merge of `over` into `base` (objects recursively, anything else replaces).
void mergeInto(Json& base, const Json& over) {
    for (auto it = over.begin(); it != over.end(); ++it) {
        if (it.value().is_object() && base.contains(it.key()) && base[it.key()].is_object()) {
            mergeInto(base[it.key()], it.value());
        } else {
            base[it.key()] = it.value();
        }
    }
}

}  // namespace

Settings& Settings::shared() {
    static Settings* instance = new Settings();
    return *instance;
}

fs::path Settings::overridePath() {
    if (const char* file = std::getenv("ORVI_SETTINGS"); file != nullptr && *file != '\0') return file;
    return fs::path(homeDirectory()) / "orvi.json";
}

void Settings::loadLocked() const {
    if (loaded_) return;
    loaded_ = true;
    merged_ = Json::object();
    fs::path defaultsPath = fs::path(Bundle::mainBundle().bundlePath()) / "orvi.json";
    if (auto defaults = readObject(defaultsPath)) {
        merged_ = std::move(*defaults);
    } else {
        logWarn(kTag, "no usable settings defaults in {}", defaultsPath.string());
    }
    if (auto over = readObject(overridePath())) mergeInto(merged_, *over);
    mergeInto(merged_, overrides_);
}

const Json* Settings::findLocked(std::string_view section, std::string_view key) const {
    loadLocked();
    auto s = merged_.find(section);
    if (s == merged_.end() || !s->is_object()) return nullptr;
    auto k = s->find(key);
    return k == s->end() ? nullptr : &*k;
}

std::string Settings::string(std::string_view section, std::string_view key, std::string fallback) const {
    std::lock_guard lock(mu_);
    const Json* v = findLocked(section, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::move(fallback);
}

int64_t Settings::integer(std::string_view section, std::string_view key, int64_t fallback) const {
    std::lock_guard lock(mu_);
    const Json* v = findLocked(section, key);
    if (v == nullptr || !v->is_number()) return fallback;
    return v->is_number_float() ? static_cast<int64_t>(v->get<double>()) : v->get<int64_t>();
}

double Settings::number(std::string_view section, std::string_view key, double fallback) const {
    std::lock_guard lock(mu_);
    const Json* v = findLocked(section, key);
    return v != nullptr && v->is_number() ? v->get<double>() : fallback;
}

bool Settings::boolean(std::string_view section, std::string_view key, bool fallback) const {
    std::lock_guard lock(mu_);
    const Json* v = findLocked(section, key);
    return v != nullptr && v->is_boolean() ? v->get<bool>() : fallback;
}

std::optional<Json> Settings::value(std::string_view section, std::string_view key) const {
    std::lock_guard lock(mu_);
    const Json* v = findLocked(section, key);
    return v != nullptr ? std::optional<Json>(*v) : std::nullopt;
}

Json Settings::section(std::string_view section) const {
    std::lock_guard lock(mu_);
    loadLocked();
    auto s = merged_.find(section);
    return s != merged_.end() && s->is_object() ? *s : Json::object();
}

void Settings::set(std::string_view section, std::string_view key, Json value) {
    std::lock_guard lock(mu_);
    overrides_[std::string(section)][std::string(key)] = value;
    if (loaded_) {
        Json& s = merged_[std::string(section)];
        if (!s.is_object()) s = Json::object();
        s[std::string(key)] = std::move(value);
    }
}

void Settings::clearOverrides() {
    std::lock_guard lock(mu_);
    overrides_ = Json::object();
    loaded_ = false;
}

void Settings::reload() {
    std::lock_guard lock(mu_);
    loaded_ = false;
}

}  // namespace platform
