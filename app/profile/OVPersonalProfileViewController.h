// The introduction edit, pushed from the mine tab: a text view (at most 30 UTF-16 units, cut on a
// character boundary after each edit; a longer stored text is shown whole until edited) and the
// bar's "保存". An empty text shows "请输入内容" and sends nothing. The write sends the whole
// extension record {"user_intro", "window_flag": 0}, so the certification result is due again.
// An accepted write shows "修改成功" in the window, posts "MineControllerRefresh" and pops; a
// refused or failed one keeps the screen (D12). A tap on the page ends editing. While visible the
// screen answers session off with "NotificationOnSessionOff".
#pragma once

#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"

#include <cstddef>
#include <memory>

class OVPersonalProfileViewController : public platform::ViewController,
                                        public platform::TextViewDelegate,
                                        public ConnectDelegate {
public:
    static constexpr size_t kMaxLength = 30;

    std::string className() const override { return "OVPersonalProfileViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<platform::TextView>& profileView();
    void savePerson();
    void closeKeyboard();
    void textViewDidChange(platform::TextView& textView) override;
    void onSessionOff() override;

private:
    std::shared_ptr<platform::TextView> profileView_;
};
