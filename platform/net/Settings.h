// Deployment settings: orvi.json of the main bundle (resources/) holds the defaults, one section
// per layer; $ORVI_HOME/orvi.json, then the file named by ORVI_SETTINGS, override them key by key
// (objects merge member by member, any other value replaces). A test may override single values
// in-process; those win over the files. A missing $ORVI_HOME/orvi.json is normal; a file named by
// ORVI_SETTINGS that is missing, or an override file that is not a JSON object, is an error: its
// values are left out, and loadError() names the file and the parse position so that programs
// can refuse to start. The defaults give each key its type: an override of another type (a number
// where the defaults hold a text, a text where they hold a section) is left out and reported the
// same way, naming the key, the file and the type expected. Every message about a value names the
// file it came from, and says so when ORVI_SETTINGS named that file. Values are never logged: the
// files hold secrets.
#pragma once

#include "platform/json/Json.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Settings {
public:
    static Settings& shared();

    // Typed reads of section.key; the fallback when the key is absent or of another type.
    std::string string(std::string_view section, std::string_view key, std::string fallback = {}) const;
    int64_t integer(std::string_view section, std::string_view key, int64_t fallback = 0) const;
    double number(std::string_view section, std::string_view key, double fallback = 0) const;
    bool boolean(std::string_view section, std::string_view key, bool fallback = false) const;
    // The raw value, or nothing when absent.
    std::optional<Json> value(std::string_view section, std::string_view key) const;
    // A whole section (an empty object when absent).
    Json section(std::string_view section) const;

    // In-process override of one value (tests; the demo's loopback set-up). Survives reload().
    void set(std::string_view section, std::string_view key, Json value);
    void clearOverrides();
    // Reads the files again (after ORVI_HOME or ORVI_SETTINGS changed).
    void reload();

    // What is wrong with the override files ("settings file PATH: reason", the parse position
    // included; "settings file PATH (named by ORVI_SETTINGS): …" for that file), or nothing: the
    // first problem, and all of them, one a line. Programs check them at start and exit with them;
    // taken so, they are not logged as well (a program that never takes them sees each logged at
    // warn level when it first reads a value).
    std::optional<std::string> loadError() const;
    std::vector<std::string> loadErrors() const;

    // The key and where its value came from, for messages about it: "\"media\".\"controlKey\"
    // (settings file PATH, named by ORVI_SETTINGS)", "… (the defaults, PATH)", "… (set by the
    // program)", or "… (not set)".
    std::string describe(std::string_view section, std::string_view key) const;

    // The override file read last (ORVI_SETTINGS, else $ORVI_HOME/orvi.json).
    static std::filesystem::path overridePath();

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

private:
    Settings() = default;
    void loadLocked() const;
    void readyLocked() const;
    const Json* findLocked(std::string_view section, std::string_view key) const;

    mutable std::mutex mu_;
    mutable bool loaded_ = false;
    mutable Json merged_;
    mutable std::vector<std::string> loadErrors_;
    mutable std::vector<std::string> loadWarnings_;  // not logged yet, nor taken by loadErrors()
    // "section\x1fkey" → where the value in merged_ came from.
    mutable std::map<std::string, std::string, std::less<>> origins_;
    Json overrides_ = Json::object();
};

}  // namespace platform
