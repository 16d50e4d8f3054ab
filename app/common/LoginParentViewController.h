// The base of the account forms (sign-in, registration, forgotten password, phone binding,
// password change, and forms of the profile and rooms screens): a full-screen background picture
// "bg_login", a vertical scroll view that keeps the focused field clear of the keyboard, a content
// view inside it for the subclass's fields (its height comes from the subclass pinning its last
// view to the bottom) and a logo view (298 × 68.5, 150 below the top, no picture of its own).
//
// Subclasses call viewDidLoad first, then add their views to contentView.
#pragma once

#include "app/common/OVShareModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

class LoginParentViewController : public platform::ViewController {
public:
    std::string className() const override { return "LoginParentViewController"; }
    void viewDidLoad() override;
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::Default;
    }

    // The views (held by the view tree).
    std::shared_ptr<platform::View> contentView() const { return contentView_.lock(); }
    std::shared_ptr<platform::ImageView> titleImage() const { return titleImage_.lock(); }
    std::shared_ptr<platform::ImageView> bgImageView() const { return bgImageView_.lock(); }
    std::shared_ptr<platform::ScrollView> scrollView() const { return scrollView_.lock(); }

    // Asks the service for the share data of a room (with the session's device and token) under
    // a spinner on this screen; an accepted reply reaches the block as a record.
    using ShareBlock = std::function<void(const OVShareModel&)>;
    void fetchShareContentWithRoomID(const std::string& roomId, ShareBlock block);

private:
    std::weak_ptr<platform::View> contentView_;
    std::weak_ptr<platform::ImageView> titleImage_;
    std::weak_ptr<platform::ImageView> bgImageView_;
    std::weak_ptr<platform::ScrollView> scrollView_;
};
