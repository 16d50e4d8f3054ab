// Shared by the view tests of the pickers and text views: the device's locale, time zone and
// interface language, the text a wheel shows for a row, and a main bundle made for one test.
#pragma once

#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace orvi::test {

// A device in Shanghai set to Chinese, the app showing `language` ("zh-Hans" or "en").
inline void useChineseDevice(const std::string& language = "zh-Hans") {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("zh_CN"), status);
    platform::UserDefaults::standardUserDefaults().setObject(language, "appLanguage");
}

// The text of a row in sight ("<none>" when the row is not in sight or shows no label).
inline std::string rowText(platform::PickerView& picker, int64_t row, int64_t component) {
    picker.layoutIfNeeded();
    auto label = platform::as<platform::Label>(picker.viewForRow(row, component));
    return label ? label->text() : "<none>";
}

// A new empty folder as the main bundle while the object lives.
class ScopedMainBundle {
public:
    ScopedMainBundle() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvi-bundle-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path_ = tmpl;
        platform::Bundle::setMainBundlePath(path_.string());
    }
    ~ScopedMainBundle() {
        platform::Bundle::setMainBundlePath("");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScopedMainBundle(const ScopedMainBundle&) = delete;
    ScopedMainBundle& operator=(const ScopedMainBundle&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file (folders made as needed) and answers its path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const {
        auto p = path_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::filesystem::path path_;
};

}  // namespace orvi::test
