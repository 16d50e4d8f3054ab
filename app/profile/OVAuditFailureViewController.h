// The page of a refused certification (the mine tab opens it for state 3 and above): the picture
// "审核未通过", "抱歉，审核失败!", the explanation and "编辑信息", which opens the certification
// edit form above this page. Its back button pops one screen.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <memory>

class OVAuditFailureViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVAuditFailureViewController"; }
    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<platform::ImageView>& image();
    const std::shared_ptr<platform::Label>& auditL();
    const std::shared_ptr<platform::Label>& label();
    const std::shared_ptr<platform::Button>& editBtn();

    // Pushes a new certification edit form.
    void editBtnAction();
    void setUpUI();

private:
    std::shared_ptr<platform::ImageView> image_;
    std::shared_ptr<platform::Label> auditL_, label_;
    std::shared_ptr<platform::Button> editBtn_;
};
