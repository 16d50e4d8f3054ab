// The feedback form: a text of at most 500 UTF-16 units (cut on a character boundary) with a
// counter beside "/500", an optional contact (QQ or phone), and "提交", which posts
// {content, contact, user_device, user_token} to "api/feedback.do". An accepted reply shows
// "提交成功" over the window; its "确定" leaves the form (nothing once the form is gone). The page
// moves up while the contact is edited (not on a pad). Session off posts "NotificationOnSessionOff".
#pragma once

#include "app/common/OVBaseViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/controls/OVTextFieldImage.h"
#include "ui/popups/OVButton.h"

#include <memory>

class OVFeedbackViewController : public OVBaseViewController,
                                 public platform::TextFieldDelegate,
                                 public platform::TextViewDelegate,
                                 public ConnectDelegate {
public:
    static constexpr size_t kMaxLength = 500;
    static constexpr double kKeyboardGap = 10;  // kept between the contact field and the keyboard

    std::string className() const override { return "OVFeedbackViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<platform::TextView>& messageView();
    const std::shared_ptr<OVTextFieldImage>& QQField();
    const std::shared_ptr<OVRedButton>& submitBtn();
    const std::shared_ptr<platform::Label>& leftLabel();
    const std::shared_ptr<platform::Label>& rightLabel();
    // The page the form's views lie on (the part of the screen below the bar).
    std::shared_ptr<platform::View> page();

    void back();
    void submitBtnAction();
    // The text changed: cut to 500 units ("最多输入500个字"), then the counter.
    void TextFieldDidChange();
    void showMB(const std::string& text);

    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    void textViewDidChange(platform::TextView&) override { TextFieldDidChange(); }
    // A touch on the page outside the two inputs ends editing.
    void touchesBegan();

    void onSessionOff() override;

private:
    std::shared_ptr<orvi::ManagerListener> asListener();

    std::shared_ptr<platform::TextView> messageView_;
    std::shared_ptr<OVTextFieldImage> QQField_;
    std::shared_ptr<OVRedButton> submitBtn_;
    std::shared_ptr<platform::Label> leftLabel_, rightLabel_;
};
