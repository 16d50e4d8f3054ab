// Bundles: folders of resources. The main bundle is the `resources/` folder of the source tree
// named by $ORVI_SOURCE_DIR, else the one beside the executable or in a parent folder of it (the
// build tree sits in the source tree); its facts (identifier, name, version, short version) come from its
// `Info.json`. Sub-bundles ("resources.bundle") and language bundles ("en.lproj", "zh-Hans.lproj") are
// folders inside it, opened with bundleWithPath(pathForResource(name, type)).
#pragma once

#include "platform/json/JsonFwd.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Bundle {
public:
    static Bundle mainBundle();
    // Makes another folder the main bundle (tools and tests); an empty path restores the search.
    static void setMainBundlePath(std::string path);
    // The bundle at a folder; nothing when there is no folder there.
    static std::optional<Bundle> bundleWithPath(const std::string& path);

    const std::string& bundlePath() const { return path_; }

    // The path of "name.type" in the bundle (or in its subdirectory), when such a file or folder
    // exists. A type may be given with or without its dot; names leaving the bundle give nothing.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               std::string_view subdirectory = {}) const;

    // Info.json of the bundle (an empty object when it has none or it does not parse).
    const Json& infoDictionary() const { return *info_; }
    std::optional<Json> objectForInfoDictionaryKey(std::string_view key) const;
    std::string bundleIdentifier() const;    // "CFBundleIdentifier"
    std::string bundleName() const;          // "CFBundleName"
    std::string bundleVersion() const;       // "CFBundleVersion" (the build number)
    std::string shortVersionString() const;  // "CFBundleShortVersionString"

    // The entry of `key` in the table "<table>.strings" at the bundle's top (table "" = "Localizable");
    // without an entry: `value` when not empty, else the key itself. The "Localizable" table also
    // reads the fragments each module adds beside it, "Localizable.<module>.strings": the first
    // file with an entry answers, "Localizable.strings" first, then the fragments in name order.
    // A corrupt file is logged once and skipped; the others still serve.
    std::string localizedString(std::string_view key, std::string_view value = {},
                                std::string_view table = {}) const;
    // The files that table reads, in lookup order (those that exist).
    std::vector<std::string> stringsTablePaths(std::string_view table = {}) const;

private:
    explicit Bundle(std::string path);
    std::string path_;
    std::shared_ptr<const Json> info_;
};

// The interface text for `key` in the language chosen by the user default "appLanguage" ("en",
// "zh-Hans"): the entry of table "Localizable" in "<language>.lproj" of the main bundle, or the key
// itself when the language, its folder or the entry is missing.
std::string localizedString(std::string_view key);

}  // namespace platform
