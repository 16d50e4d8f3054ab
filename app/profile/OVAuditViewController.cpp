/*
 * Shows a fixed column of picture, headline and text under a bar whose back button leaves for the
 * root of the stack. loadView installs the page root that viewDidLoad and setUpUI then look up
 * with pageOf. Each of the three views is made by its getter on first use and kept, so viewDidLoad
 * and setUpUI work on the same objects.
 */
#include "app/profile/OVAuditViewController.h"

#include "app/common/PageRoot.h"
#include "app/common/UIViewController+navBackgroundImage.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/NavigationController.h"

void OVAuditViewController::viewDidLoad() {
    setTitle(platform::localizedString("审核中"));
    view()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    // The closure holds the screen weakly: the screen keeps its bar button and the button keeps
    // the closure, so a strong pointer would keep the screen alive for good.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    navigationItem().setLeftBarButtonItem(platform::backBarButtonItem([weak] {
        if (auto self = std::dynamic_pointer_cast<OVAuditViewController>(weak.lock())) self->backLastView();
    }));
    auto page = orvi::common::pageOf(*this);
    page->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    // The views join the page before setUpUI, whose constraints tie them to the page and to one
    // another and so need a common ancestor.
    page->addSubview(image());
    page->addSubview(auditL());
    page->addSubview(label());
    setUpUI();
}

void OVAuditViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

void OVAuditViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    navBackgroundImage::resetNavColor(*this);
}

void OVAuditViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    navBackgroundImage::resetNavColor(*this);
}

const std::shared_ptr<platform::ImageView>& OVAuditViewController::image() {
    if (!image_) image_ = platform::ImageView::create(platform::Image::named("审核中_export"));
    return image_;
}

const std::shared_ptr<platform::Label>& OVAuditViewController::auditL() {
    if (!auditL_) {
        auditL_ = platform::Label::create();
        auditL_->setText(platform::localizedString("审核中..."));
        auditL_->setFont(platform::Font::systemFont(20));
        auditL_->setTextColor(Extend::colorWithHexString("CD3131"));
    }
    return auditL_;
}

const std::shared_ptr<platform::Label>& OVAuditViewController::label() {
    if (!label_) {
        label_ = platform::Label::create();
        label_->setText(
            platform::localizedString("您提交的认证正在审核\n审核期为1-2个工作日，审核结果将通过短信验证!"));
        label_->setFont(platform::Font::systemFont(14));
        label_->setTextColor(Extend::colorWithHexString("666666"));
        label_->setTextAlignment(platform::TextAlignment::Center);
        // One line for each half of the text, which has a single line break; a text with more
        // breaks needs a higher limit.
        label_->setNumberOfLines(2);
    }
    return label_;
}

void OVAuditViewController::backLastView() {
    PushVC::backToRootVC(*this);
}

void OVAuditViewController::setUpUI() {
    auto page = orvi::common::pageOf(*this);
    image()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(page).offset(66);
        make.centerX().equalTo(page);
        make.size().equalTo(platform::Size{168, 156});
    });
    auditL()->makeConstraints([&](platform::ConstraintMaker& make) {
        // Measured from the picture's bottom edge: the picture runs from 66 to 66 + 156 = 222, so
        // the headline starts at 222 + 48 = 270 below the page's top.
        make.top().equalTo(image(), platform::LayoutAttribute::Bottom).offset(48);
        make.centerX().equalTo(image());
    });
    label()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(auditL(), platform::LayoutAttribute::Bottom).offset(13);
        make.left().equalTo(page).offset(30);
        // Negative because the offset runs rightwards from the page's right edge; on a page 375
        // wide the text gets 375 - 60 = 315.
        make.right().equalTo(page).offset(-30);
    });
}
