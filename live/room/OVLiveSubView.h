// The video tile of one room member in the room's main view: the member's video, or their avatar
// with a short name and a microphone icon; a nickname bar, a raised-hand icon and a volume bar.
// The tile is a movable window whose drag either puts it back into the strip of tiles or moves it
// out to where it was dropped; it tells its owner through notifications and moveEndBlock.
//
//   auto tile = std::make_shared<OVLiveSubView>();
//   tile->setStream(status);      // binds the member: video or avatar, names, placeholder
//   tile->setMuteStat(true);      // "静音-1" icon, volume bar at 0
//
// Notifications (default centre, object: the tile as std::shared_ptr<OVLiveSubView>):
//   kTranslationNotification    the tile is put back into the strip
//   kAddBackNotification        after it, when a tile brought back upward has canAutoMoveBlock
//   kMovedOutNotification       the tile is moved out of the strip
#pragma once

#include "live/room/OVBaseTouchView.h"
#include "live/room/OVVideoMoveModel.h"
#include "media/OrviStatus.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVLiveSubView : public OVBaseTouchView {
public:
    static constexpr const char* kTranslationNotification = "translation";
    static constexpr const char* kAddBackNotification = "videoAddBackNotification";
    static constexpr const char* kMovedOutNotification = "videoMovedOutNotification";
    // The return band of a drag: a ghost released upward with its top at most this far down goes
    // back into the strip (half of it for a release downward or still).
    static constexpr double kPhoneBand = 86;
    static constexpr double kTabletBand = 167;

    explicit OVLiveSubView(platform::Rect frame = {});
    ~OVLiveSubView() override;
    std::string className() const override { return "OVLiveSubView"; }

    // Binds a member's status: its render view, video or avatar by the member's privilege, the
    // nickname bar and the short name, the avatar, and the placeholder for an audio-only stream.
    void setStream(std::shared_ptr<OrviStatus> status);
    const std::shared_ptr<OrviStatus>& stream() const { return stream_; }

    // YES: the video area and nickname bar; NO: the avatar with its microphone icon.
    void showVideo(bool show);
    // Puts the placeholder picture over the video area, or takes it out.
    void showDefaulImage(bool show);
    void showHand(bool show);
    // YES: icon "静音-1" and the volume bar at 0; NO: icon "声音".
    void setMuteStat(bool muted);
    bool voiceStat() const { return voiceStat_; }

    void setMoveModel(std::optional<OVVideoMoveModel> model) { moveModel_ = std::move(model); }
    const std::optional<OVVideoMoveModel>& moveModel() const { return moveModel_; }

    // Only whether it is set matters: a tile brought back upward then also posts kAddBackNotification.
    void setCanAutoMoveBlock(std::function<bool()> b) { canAutoMoveBlock_ = std::move(b); }
    const std::function<bool()>& canAutoMoveBlock() const { return canAutoMoveBlock_; }

    // The return band height of the last drag that moved (0 before any); kept between drags.
    double h() const { return h_; }

    void panGestureRecognizer(platform::PanGestureRecognizer& pan) override;
    void layoutSubviews() override;

    const std::shared_ptr<platform::View>& contentView() const { return contentView_; }
    const std::shared_ptr<platform::View>& bottomView() const { return bottomView_; }
    const std::shared_ptr<platform::Label>& nickName() const { return nickName_; }
    const std::shared_ptr<platform::ImageView>& headImg() const { return headImg_; }
    const std::shared_ptr<platform::ImageView>& nameImg() const { return nameImg_; }
    const std::shared_ptr<platform::Label>& nameLB() const { return nameLB_; }
    const std::shared_ptr<platform::Button>& voiceImg() const { return voiceImg_; }
    const std::shared_ptr<platform::ImageView>& handsImage() const { return handsImage_; }
    const std::shared_ptr<platform::ProgressView>& progressView() const { return progressView_; }
    // Nothing until the placeholder is first shown.
    const std::shared_ptr<platform::ImageView>& defaultImage() const { return defaultImage_; }

    // The video area for a tile of this size: 16:9, covering the tile, centred (the tile clips it).
    static platform::Rect contentFrame(platform::Size tile);
    // The short name on the avatar plate: up to 2 characters in full, else the first 3 and "...".
    static std::string shortName(const std::string& nickname);

private:
    // The release of a drag with its vertical speed: back into the strip or moved out.
    void endDrag(double verticalSpeed);
    void reportMoveEnd(platform::Rect moved, double referenceWidth, bool checkSuperview);
    void post(const char* name);
    void layoutNickName();

    std::shared_ptr<OrviStatus> stream_;
    std::optional<OVVideoMoveModel> moveModel_;
    bool voiceStat_ = false;
    std::function<bool()> canAutoMoveBlock_;

    std::shared_ptr<platform::View> contentView_;
    std::shared_ptr<platform::View> bottomView_;
    std::shared_ptr<platform::Label> nickName_;
    std::shared_ptr<platform::ImageView> headImg_;
    std::shared_ptr<platform::ImageView> nameImg_;
    std::shared_ptr<platform::Label> nameLB_;
    std::shared_ptr<platform::Button> voiceImg_;
    std::shared_ptr<platform::ImageView> handsImage_;
    std::shared_ptr<platform::ProgressView> progressView_;
    std::shared_ptr<platform::ImageView> defaultImage_;
};
