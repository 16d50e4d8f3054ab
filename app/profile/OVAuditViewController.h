// The page that says a certification is being reviewed: the picture "审核中_export", "审核中..."
// and the review-time text. Pushed after every answered submission and by the mine tab for
// state 1; its back button returns to the root of the tab's stack (the form below goes too).
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <memory>

class OVAuditViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVAuditViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The plain bar again: a pushed screen joins its stack only after viewWillAppear.
    void viewDidAppear(bool animated) override;
    void loadView() override;

    const std::shared_ptr<platform::ImageView>& image();
    const std::shared_ptr<platform::Label>& auditL();
    const std::shared_ptr<platform::Label>& label();

    // Pops to the root of the stack, animated.
    void backLastView();
    void setUpUI();

private:
    std::shared_ptr<platform::ImageView> image_;
    std::shared_ptr<platform::Label> auditL_, label_;
};
