// The header above the mine tab's rows: the background picture "背景my", the card "头像背景" with
// the round avatar, the nickname, the certification badge with its hint button (or the upgrade
// button laid over the hint), the title "我的" and the settings button. Taps on the avatar and on
// the settings button go to the owner's blocks. On a notch device the title and the settings
// button sit lower (55 and 44 below the top instead of 31 and 30).
#pragma once

#include "foundation/session/OVUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <optional>

class OVMyHeadView : public platform::View {
public:
    using Block = std::function<void()>;

    static std::shared_ptr<OVMyHeadView> create(platform::Rect frame = {}) {
        return std::make_shared<OVMyHeadView>(frame);
    }
    explicit OVMyHeadView(platform::Rect frame = {});
    std::string className() const override { return "OVMyHeadView"; }

    const std::optional<OVUser>& user() const { return user_; }
    // Keeps the user, shows the nickname and loads the avatar (the placeholder until it arrives
    // and when it cannot be loaded).
    void setUser(const OVUser& user);
    Block didHeadViewBlock;
    Block didSettingAction;

    const std::shared_ptr<platform::ImageView>& idImage();
    const std::shared_ptr<platform::Button>& idExplain();
    const std::shared_ptr<OVButton>& updateVIP();
    const std::shared_ptr<platform::Label>& expireTimeL();
    const std::shared_ptr<platform::ImageView>& myBkg();
    const std::shared_ptr<platform::ImageView>& headBigBkg();
    const std::shared_ptr<platform::View>& headBkgView();
    const std::shared_ptr<platform::ImageView>& headImage();
    const std::shared_ptr<platform::Label>& myTitle();
    const std::shared_ptr<platform::Label>& myNickName();
    const std::shared_ptr<platform::Button>& settingBtn();

    void creatLayout();
    // Hides (or shows) the badge and the hint; the upgrade button keeps its state.
    void hideIDView(bool hidden);
    void headImageAction();
    void jumpSettingVC();

private:
    std::optional<OVUser> user_;
    std::shared_ptr<platform::ImageView> idImage_, myBkg_, headBigBkg_, headImage_;
    std::shared_ptr<platform::Button> idExplain_, settingBtn_;
    std::shared_ptr<OVButton> updateVIP_;
    std::shared_ptr<platform::Label> expireTimeL_, myTitle_, myNickName_;
    std::shared_ptr<platform::View> headBkgView_;
};
