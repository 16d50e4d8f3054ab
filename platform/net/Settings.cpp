#include "platform/net/Settings.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <cstdlib>
#include <fmt/format.h>

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSettingsTag = "Settings";

// Reads a JSON object from a file; the reason (with the parse position) when the file is missing,
// unreadable or not a JSON object.
Result<Json> readObject(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return makeErr(std::string("no such file"));
    if (!fs::is_regular_file(path, ec)) return makeErr(std::string("not a regular file"));
    auto bytes = FileManager::readFile(path.string(), 1u << 20);
    if (!bytes) return makeErr("cannot read it: " + bytes.error());
    JsonParseOptions options;
    options.allowFragments = false;
    options.logErrors = false;
    auto parsed = parseJson(*bytes, options);
    if (!parsed) return makeErr("not valid JSON: " + parsed.error());
    if (!parsed->is_object()) return makeErr(std::string("not a JSON object"));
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

// Defaults, then $ORVI_HOME/orvi.json when there is one, then the file ORVI_SETTINGS names, key by
// key; the in-process values last. A broken file adds nothing and is reported (the first one in
// loadError): programs check it at start and stop.
void Settings::loadLocked() const {
    if (loaded_) return;
    loaded_ = true;
    merged_ = Json::object();
    loadError_.reset();
    fs::path defaultsPath = fs::path(Bundle::mainBundle().bundlePath()) / "orvi.json";
    if (auto defaults = readObject(defaultsPath)) {
        merged_ = std::move(*defaults);
    } else {
        logWarn(kSettingsTag, "no usable settings defaults in {}: {}", defaultsPath.string(),
                defaults.error());
    }
    auto apply = [this](const fs::path& path) {
        auto over = readObject(path);
        if (over) {
            mergeInto(merged_, *over);
            return;
        }
        // The parser's message names positions only, never the file's text (it holds secrets).
        auto error = fmt::format("settings file {}: {}", path.string(), over.error());
        logWarn(kSettingsTag, "{}; its values are not used", error);
        if (!loadError_) loadError_ = std::move(error);
    };
    const fs::path homeFile = fs::path(homeDirectory()) / "orvi.json";
    std::error_code ec;
    if (fs::exists(homeFile, ec) || fs::is_symlink(homeFile, ec)) apply(homeFile);
    if (const char* named = std::getenv("ORVI_SETTINGS"); named != nullptr && *named != '\0') apply(named);
    mergeInto(merged_, overrides_);
}

std::optional<std::string> Settings::loadError() const {
    std::lock_guard lock(mu_);
    loadLocked();
    return loadError_;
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
