// What the WeChat senders of the app share: the image fetch of a share (memory cache only, and
// only for http(s) addresses — an address given by a page or a reply may be anything, D4), the
// thumbnail rule (at most 3000 bytes of JPEG, "icon_logo" without an image) and the link message
// of the course and home pages. Every send goes out whatever the fetch gave; the outcome is not
// examined. Main thread only.
#pragma once

#include "platform/device/WeChat.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "ui/extensions/ImageNames.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace WeChatShare {

inline constexpr uint64_t kThumbBytes = 3000;
inline constexpr double kImageQuality = 0.1;
inline constexpr const char* kFallbackThumb = ImageNames::app("icon_logo");

// Whether an address may be fetched: an http or https URL with a host.
bool isWebAddress(const std::optional<std::string>& address);
// Fetches the image at the address (memory cache only) and hands it over on the main thread, or
// nothing: a failed download, or an address that is absent or not http(s) (logged, not fetched).
void fetchImage(const std::optional<std::string>& address,
                std::function<void(std::shared_ptr<platform::Image>)> done);
// The thumbnail of a message: the image reduced to at most 3000 bytes (itself when already
// under), or the app's "icon_logo" without an image.
std::shared_ptr<platform::Image> thumbnail(const std::shared_ptr<platform::Image>& image);

// The link message: title, description, the page as a web-page object and the thumbnail fetched
// from `imageAddress`, to a chat (scene 0) or the Moments (1). A progress HUD covers `hudView`
// while the thumbnail is fetched.
struct Link {
    std::optional<std::string> url;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> imageAddress;
};
void sendLinkMessage(int scene, const Link& link, const std::shared_ptr<platform::View>& hudView);

}  // namespace WeChatShare
