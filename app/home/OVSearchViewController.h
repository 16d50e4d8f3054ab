// The search screen, presented modally (from the home tab's search button). For now a shell: an
// empty white screen that closes itself on "CloseSearchVC"; its search comes with the search
// screens.
#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

class OVSearchViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVSearchViewController"; }
    ~OVSearchViewController() override {
        if (closeToken_) platform::NotificationCenter::defaultCenter().removeObserver(closeToken_);
    }
    void viewDidLoad() override {
        platform::ViewController::viewDidLoad();
        view()->setBackgroundColor(platform::Color::white());
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        closeToken_ = platform::NotificationCenter::defaultCenter().addObserverForName(
            "CloseSearchVC", {}, nullptr, [weak](const platform::Notification&) {
                if (auto self = weak.lock(); self && self->presentingViewController())
                    self->dismissViewController(true);
            });
    }

private:
    platform::NotificationCenter::Token closeToken_{};
};
