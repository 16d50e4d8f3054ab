/*
 * Builds a WeChat link message and sends it once its thumbnail is known. The text and link are
 * filled in first, and the fetch callback then adds the picture and sends. A refused address and a
 * failed download both arrive there as a null image, so one path serves every outcome.
 */
#include "app/common/WeChatShare.h"

#include "foundation/tools/OVImageTools.h"
#include "platform/core/Log.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ProgressHUD.h"

#include <algorithm>
#include <cctype>

namespace WeChatShare {

namespace {
constexpr const char* kWeChatShareTag = "share";

// A HUD over the view while a fetch runs; that HUD (if it is still there) is hidden afterwards.
std::weak_ptr<platform::ProgressHUD> showShareHud(const std::shared_ptr<platform::View>& view) {
    if (!view) return {};
    return platform::ProgressHUD::showHUDAddedTo(view, true);
}
void hideShareHud(const std::weak_ptr<platform::ProgressHUD>& weak) {
    if (auto hud = weak.lock()) hud->hideAnimated(true);
}
}  // namespace

bool isWebAddress(const std::optional<std::string>& address) {
    if (!address) return false;
    std::string lower = address->substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    size_t hostAt = lower.starts_with("https://") ? 8 : lower.starts_with("http://") ? 7 : 0;
    return hostAt != 0 && address->size() > hostAt && (*address)[hostAt] != '/';
}

void fetchImage(const std::optional<std::string>& address,
                std::function<void(std::shared_ptr<platform::Image>)> done) {
    if (!isWebAddress(address)) {
        if (address && !address->empty())
            platform::logWarn(kWeChatShareTag, "share image not fetched: not an http(s) address");
        // On this branch the callback runs before fetchImage returns.
        done(nullptr);
        return;
    }
    platform::ImageLoader::shared().load(
        *address, platform::ImageLoadCacheMemoryOnly,
        [done = std::move(done)](const platform::ImageLoadResult& r) { done(r.image); });
}

std::shared_ptr<platform::Image> thumbnail(const std::shared_ptr<platform::Image>& image) {
    if (!image) return platform::Image::named(kFallbackThumb);
    return OVImageTools::compressImage(image, kThumbBytes);
}

void sendLinkMessage(int scene, const Link& link, const std::shared_ptr<platform::View>& hudView) {
    platform::SendMessageToWXReq req;
    req.bText = false;
    req.scene = scene;
    req.message.title = link.title.value_or("");
    req.message.description = link.description.value_or("");
    req.message.mediaObject = platform::WXWebpageObject{link.url.value_or("")};
    // The HUD has to be up before the fetch starts, because a refused address runs the callback,
    // and so hides it, at once.
    auto hud = showShareHud(hudView);
    // The request is captured by copy, as the callback may run after this function has returned;
    // mutable lets it set the thumbnail on that copy.
    fetchImage(link.imageAddress, [req, hud](std::shared_ptr<platform::Image> image) mutable {
        hideShareHud(hud);
        req.message.setThumbImage(thumbnail(image));
        platform::WXApi::sendReq(req);
    });
}

}  // namespace WeChatShare
