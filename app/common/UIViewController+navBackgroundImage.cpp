/*
 * Restyles the navigation bar that a screen shares with the rest of its stack. Both functions set
 * the title, tint and background together, so either can follow the other without leaving part of
 * the earlier look behind.
 */
#include "app/common/UIViewController+navBackgroundImage.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/NavigationController.h"

namespace navBackgroundImage {

namespace {

void titleAttributes(platform::NavigationBar& bar, const platform::Color& color) {
    platform::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = platform::Font::systemFont(18);
    bar.setTitleTextAttributes(attributes);
}

}  // namespace

void setNavBackgroundImage(platform::ViewController& vc, const std::shared_ptr<platform::Image>& image) {
    auto nav = vc.navigationController();
    if (!nav) return;
    auto& bar = *nav->navigationBar();
    titleAttributes(bar, platform::Color::white());
    bar.setTintColor(platform::Color::white());  // the bar's items read on the picture as its title does
    // A null image removes the background picture, while the title and tint still turn white.
    bar.setBackgroundImage(image ? image->resizable({5, 100, 5, 100}) : nullptr);
}

void resetNavColor(platform::ViewController& vc) {
    auto nav = vc.navigationController();
    if (!nav) return;
    auto& bar = *nav->navigationBar();
    titleAttributes(bar, Extend::colorWithHexString("333333"));
    bar.setTintColor(std::nullopt);
    // One white pixel is enough, since the picture has a single colour.
    bar.setBackgroundImage(platform::Image::filled(platform::Color::white(), {1, 1}));
}

}  // namespace navBackgroundImage
