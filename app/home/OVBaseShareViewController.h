// The class poster screen: asks the service for a poster of one lesson ("api/share/poster"),
// shows it, and sends it as an image to QQ, a WeChat chat or the WeChat Moments. Presented
// modally by the class tool pop-ups with the lesson's record set; the back button dismisses it.
//
//   auto poster = std::make_shared<OVBaseShareViewController>();
//   poster->setModel(room);
//   presentViewController(poster, true);
#pragma once

#include "app/common/OVShareModel.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/device/QQApi.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/OVUpButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVBaseShareViewController : public platform::ViewController,
                                  public platform::QQApiInterfaceDelegate,
                                  public platform::TencentSessionDelegate {
public:
    std::string className() const override { return "OVBaseShareViewController"; }

    const std::optional<OVRoomModel>& model() const { return model_; }
    void setModel(const OVRoomModel& model) { model_ = model; }
    std::optional<OVShareModel> shareModel;
    const std::shared_ptr<platform::TencentOAuth>& loginOAuth() const { return loginOAuth_; }

    const std::shared_ptr<platform::Button>& backBtn() const { return backBtn_; }
    const std::shared_ptr<platform::Label>& titleL() const { return titleL_; }
    const std::shared_ptr<platform::ImageView>& imgView() const { return imgView_; }
    const std::shared_ptr<OVUpButton>& qqBtn() const { return qqBtn_; }
    const std::shared_ptr<OVUpButton>& weChatBtn() const { return weChatBtn_; }
    const std::shared_ptr<OVUpButton>& circleFriendBtn() const { return circleFriendBtn_; }

    // The poster request's body for a lesson (the nine keys); "photo_id" from `photo`.
    static platform::Json posterBody(const OVRoomModel& room, uint32_t photo);
    // A background picture number, 1 to 6, from a seeded random source.
    static uint32_t randomPhotoId();

    void viewDidLoad() override;
    void fetchShare();
    void QQShare();
    void tencentDidLogin() override;
    void qqBtnAction();
    void weChatBtnAction();
    void circleBtnAction();
    void didBackBtn();
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::LightContent;
    }

private:
    void creatLayout();

    std::optional<OVRoomModel> model_;
    std::shared_ptr<platform::TencentOAuth> loginOAuth_;
    std::shared_ptr<platform::Button> backBtn_;
    std::shared_ptr<platform::Label> titleL_;
    std::shared_ptr<platform::ImageView> imgView_;
    std::shared_ptr<OVUpButton> qqBtn_, weChatBtn_, circleFriendBtn_;
};
