#include "platform/net/Settings.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <algorithm>
#include <cmath>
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

std::string originKey(std::string_view section, std::string_view key) {
    std::string out(section);
    out += '\x1f';
    out += key;
    return out;
}

// Notes `origin` for every key of every section of `over`.
void noteOrigins(std::map<std::string, std::string, std::less<>>& origins, const Json& over,
                 const std::string& origin) {
    for (auto section = over.begin(); section != over.end(); ++section) {
        if (!section.value().is_object()) continue;
        for (auto key = section.value().begin(); key != section.value().end(); ++key)
            origins[originKey(section.key(), key.key())] = origin;
    }
}

// The kind of a value in words, as a message names it (in the plural for an array's items).
std::string_view kindOf(const Json& v, bool plural = false) {
    if (v.is_string()) return plural ? "strings" : "a string";
    if (v.is_boolean()) return plural ? "booleans" : "a boolean";
    if (v.is_number_integer()) return plural ? "integers" : "an integer";
    if (v.is_number()) return plural ? "numbers" : "a number";
    if (v.is_array()) return plural ? "arrays" : "an array";
    if (v.is_object()) return plural ? "objects" : "an object";
    return plural ? "nulls" : "null";
}

// Whether `v` is of the kind the default `model` has. An integer default takes a whole number
// written either way (7 or 7.0); a fractional default takes any number.
bool sameKind(const Json& model, const Json& v) {
    if (model.is_number_integer())
        return v.is_number_integer() ||
               (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>());
    if (model.is_number()) return v.is_number();
    if (model.is_array() && v.is_array()) {
        // An array's items are of the kind of the defaults' first item.
        return model.empty() ||
               std::ranges::all_of(v, [&](const Json& item) { return sameKind(model[0], item); });
    }
    return std::string_view(model.type_name()) == v.type_name();
}

std::string quoted(std::string_view section, std::string_view key = {}) {
    return key.empty() ? fmt::format("\"{}\"", section) : fmt::format("\"{}\".\"{}\"", section, key);
}

// Leaves out of `over` what is not of the defaults' type (a section that is not an object, a key
// of another kind), and says why for each: the key, what it is and what it should be. Sections and
// keys the defaults do not hold are not judged.
std::vector<std::string> dropMistyped(Json& over, const Json& defaults) {
    std::vector<std::string> problems;
    for (auto section = over.begin(); section != over.end();) {
        const auto model = defaults.find(section.key());
        if (model == defaults.end() || !model->is_object()) {
            ++section;
            continue;
        }
        if (!section.value().is_object()) {
            problems.push_back(
                fmt::format("{} is {}, expected an object", quoted(section.key()), kindOf(section.value())));
            section = over.erase(section);
            continue;
        }
        Json& keys = section.value();
        for (auto key = keys.begin(); key != keys.end();) {
            const auto expected = model->find(key.key());
            if (expected == model->end() || sameKind(*expected, key.value())) {
                ++key;
                continue;
            }
            const std::string expectedKind = expected->is_array() && !expected->empty()
                                                 ? fmt::format("an array of {}", kindOf((*expected)[0], true))
                                                 : std::string(kindOf(*expected));
            const std::string actual = key.value().is_array() && expected->is_array()
                                           ? "an array holding something else"
                                           : std::string(kindOf(key.value()));
            problems.push_back(
                fmt::format("{} is {}, expected {}", quoted(section.key(), key.key()), actual, expectedKind));
            key = keys.erase(key);
        }
        ++section;
    }
    return problems;
}

constexpr std::string_view kFromEnvironment = " (named by ORVI_SETTINGS)";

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
// key; the in-process values last. A broken file adds nothing, a mistyped key of a file is left
// out, and each is reported (loadErrors): programs check them at start and stop; for others they
// are logged at the first read of a value (readyLocked).
void Settings::loadLocked() const {
    if (loaded_) return;
    loaded_ = true;
    merged_ = Json::object();
    loadErrors_.clear();
    loadWarnings_.clear();
    origins_.clear();
    fs::path defaultsPath = fs::path(Bundle::mainBundle().bundlePath()) / "orvi.json";
    if (auto defaults = readObject(defaultsPath)) {
        merged_ = std::move(*defaults);
        noteOrigins(origins_, merged_, "the defaults, " + defaultsPath.string());
    } else {
        logWarn(kSettingsTag,
                "no usable settings defaults in {}: {} (set ORVI_SOURCE_DIR to a folder holding "
                "resources/orvi.json, or run the program from PREFIX/bin of the installed SDK, which "
                "finds PREFIX/share/orvi)",
                defaultsPath.string(), defaults.error());
    }
    const Json defaults = merged_;
    auto apply = [&](const fs::path& path, bool named) {
        const std::string file =
            fmt::format("settings file {}{}", path.string(), named ? kFromEnvironment : std::string_view());
        auto over = readObject(path);
        if (!over) {
            // The parser's message names positions only, never the file's text (it holds secrets).
            auto error = fmt::format("{}: {}", file, over.error());
            loadWarnings_.push_back(fmt::format("{}; its values are not used", error));
            loadErrors_.push_back(std::move(error));
            return;
        }
        for (const auto& problem : dropMistyped(*over, defaults)) {
            auto error = fmt::format("{}: {}", file, problem);
            loadWarnings_.push_back(fmt::format("{}; the key is left out", error));
            loadErrors_.push_back(std::move(error));
        }
        mergeInto(merged_, *over);
        noteOrigins(origins_, *over,
                    named ? fmt::format("settings file {}, named by ORVI_SETTINGS", path.string())
                          : "settings file " + path.string());
    };
    const fs::path homeFile = fs::path(homeDirectory()) / "orvi.json";
    std::error_code ec;
    if (fs::exists(homeFile, ec) || fs::is_symlink(homeFile, ec)) apply(homeFile, false);
    if (const char* named = std::getenv("ORVI_SETTINGS"); named != nullptr && *named != '\0')
        apply(named, true);
    mergeInto(merged_, overrides_);
    noteOrigins(origins_, overrides_, "set by the program");
}

// The load's problems are logged once, when a value is first read, unless a caller took them
// (loadErrors: a program that reports them itself and stops), so each is said once.
void Settings::readyLocked() const {
    loadLocked();
    for (const auto& warning : loadWarnings_) logWarn(kSettingsTag, "{}", warning);
    loadWarnings_.clear();
}

std::optional<std::string> Settings::loadError() const {
    std::lock_guard lock(mu_);
    loadLocked();
    loadWarnings_.clear();
    if (loadErrors_.empty()) return std::nullopt;
    return loadErrors_.front();
}

std::vector<std::string> Settings::loadErrors() const {
    std::lock_guard lock(mu_);
    loadLocked();
    loadWarnings_.clear();
    return loadErrors_;
}

std::string Settings::describe(std::string_view section, std::string_view key) const {
    std::lock_guard lock(mu_);
    readyLocked();
    const auto origin = origins_.find(originKey(section, key));
    return fmt::format("{} ({})", quoted(section, key),
                       origin != origins_.end() ? origin->second : "not set");
}

const Json* Settings::findLocked(std::string_view section, std::string_view key) const {
    readyLocked();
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
    readyLocked();
    auto s = merged_.find(section);
    return s != merged_.end() && s->is_object() ? *s : Json::object();
}

void Settings::set(std::string_view section, std::string_view key, Json value) {
    std::lock_guard lock(mu_);
    overrides_[std::string(section)][std::string(key)] = value;
    if (loaded_) {
        origins_[originKey(section, key)] = "set by the program";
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
