// The avatar edit, opened from the mine tab's header; built from the nib
// "OVChangeHeadImageViewController" (the picture `headImage` and the button `changBtn`). The
// picture is the stored avatar (the placeholder "默认头像-个人中心" until and unless it loads), a
// square as wide as the page 59 below its top (375 × 375 centred on a pad). The button opens the
// photo picker (one picture, no video, cropping on); the picked picture is uploaded as the avatar
// and its address written. The address is taken only when the upload's reply, trimmed, is an
// http(s) URL; anything else shows "连接错误" and writes nothing (D4). An accepted write shows the
// picked picture and posts "MineControllerRefresh"; a refused one changes nothing (D12).
#pragma once

#include "platform/device/PhotoPickerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"
#include "ui/popups/ChoiceActionSheet.h"

#include <memory>
#include <optional>
#include <string>

class OVChangeHeadImageViewController : public platform::ViewController, public ChoiceActionSheetDelegate {
public:
    static constexpr const char* kNibName = "OVChangeHeadImageViewController";

    std::string className() const override { return "OVChangeHeadImageViewController"; }
    void loadView() override;
    void viewDidLoad() override;

    std::shared_ptr<platform::ImageView> headImage() const { return headImage_.lock(); }
    std::shared_ptr<platform::Button> changBtn() const { return changBtn_.lock(); }
    // The picker the button presented last (while it lives).
    std::shared_ptr<platform::PhotoPickerController> picker() const { return picker_.lock(); }

    void changBtnAction();
    // The photos the picker finished with: the last one is uploaded.
    void didPick(const std::vector<std::shared_ptr<platform::Image>>& photos);
    void clickAction(ChoiceActionSheet&, size_t) override {}

    // The avatar address in an upload reply: the trimmed text when it is an http(s) URL.
    static std::optional<std::string> avatarAddress(const std::optional<std::string>& reply);

private:
    std::weak_ptr<platform::ImageView> headImage_;
    std::weak_ptr<platform::Button> changBtn_;
    std::weak_ptr<platform::PhotoPickerController> picker_;
};
