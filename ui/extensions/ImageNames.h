// Image names given as data — in a table, a constant, a parameter — rather than straight to
// `platform::Image::named` or `Util::setImageName`. Each marker is the name itself; it tells the
// image check (ui/tests/ImageNamesTest.cpp) which bundle the name belongs to, so every name the
// code can ask for is checked against the files in `resources/`.
//
//   constexpr const char* kIcons[] = {ImageNames::live("信号优"), ImageNames::live("信号良")};
//   auto swatches = ImageNames::liveSeries("颜色{}", 1, 12);   // "颜色1" … "颜色12"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ImageNames {

// An image of the main bundle ("resources/<name>@2x.png").
consteval const char* app(const char* name) {
    return name;
}
// An image of the live library's bundle ("resources/resources.bundle/image/<name>@2x.png").
consteval const char* live(const char* name) {
    return name;
}
// Live-bundle names built from a number: `format` with its "{}" replaced by first … last.
std::vector<std::string> liveSeries(std::string_view format, int first, int last);

}  // namespace ImageNames
