// The nickname edit, pushed from the mine tab: a white box holding the stored nickname (also its
// placeholder; a clear button "btn_delete" while editing) and the bar's "确定", which checks the
// entry (1–18 letters, digits, underscores or CJK characters) and writes it. An accepted write
// shows "昵称修改成功了" in the window, posts "MineControllerRefresh" and pops; a refused or failed
// write keeps the screen and its entry (D12). While visible the screen answers session off with
// "NotificationOnSessionOff".
#pragma once

#include "app/common/LoginParentViewController.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/controls/OVTextFieldImage.h"

#include <memory>

class OVChangeNicknameViewController : public LoginParentViewController, public ConnectDelegate {
public:
    std::string className() const override { return "OVChangeNicknameViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<OVTextFieldImage>& nickName();
    void save();
    void onSessionOff() override;

private:
    std::shared_ptr<OVTextFieldImage> nickName_;
};
