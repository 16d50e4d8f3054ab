/*
 * Turns a JSON reply into a record and sends that record's picture to WeChat. Sending prepares the
 * request, shows the HUD and starts the image fetch; the fetch's callback hides the HUD, fills in
 * the message and sends it.
 */
#include "app/common/OVShareModel.h"

#include "app/common/WeChatShare.h"
#include "platform/device/WeChat.h"
#include "platform/ui/ProgressHUD.h"

std::optional<OVShareModel> OVShareModel::modelWithJSON(const platform::Json& reply) {
    if (!reply.is_object()) return std::nullopt;
    return platform::readRecord<OVShareModel>(reply,
                                              platform::MapPolicy{.numberText = true, .boolWords = false});
}

void OVShareModel::selectIndex(int64_t index, const std::string& roomAlias,
                               const std::shared_ptr<platform::View>& superView) const {
    (void)roomAlias;
    platform::SendMessageToWXReq req;
    req.scene = static_cast<int>(index);
    std::weak_ptr<platform::ProgressHUD> hud;
    if (superView) hud = platform::ProgressHUD::showHUDAddedTo(superView, true);
    // The choice goes by presence, not content: a room_img_url that is present but empty still
    // wins over share_img.
    WeChatShare::fetchImage(room_img_url ? room_img_url : share_img,
                            [req, hud](std::shared_ptr<platform::Image> image) mutable {
                                if (auto shown = hud.lock()) shown->hideAnimated(true);
                                platform::WXImageObject object;
                                if (image) object.imageData = image->jpegData(WeChatShare::kImageQuality);
                                req.message.setThumbImage(WeChatShare::thumbnail(image));
                                req.message.mediaObject = object;
                                platform::WXApi::sendReq(req);
                            });
}
