/*
 * Shows a failed review as one centred column: picture, headline, explanation and a button that
 * opens the editing screen. viewDidLoad first obtains the page, then adds the four views to it,
 * and setUpUI constrains them from top to bottom, each hanging from the one above. The views are
 * created on first request with their texts and fonts already set, which setUpUI needs because it
 * measures the two labels.
 */
#include "app/profile/OVAuditFailureViewController.h"

#include "app/common/PageRoot.h"
#include "app/profile/OVEditPerAndinsViewController.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <limits>

void OVAuditFailureViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

void OVAuditFailureViewController::viewDidLoad() {
    auto page = orvi::common::setUpGreyPage(*this, "审核失败");
    // All four views must be on the page before setUpUI runs, because its constraints tie them to
    // the page and to each other.
    page->addSubview(image());
    page->addSubview(auditL());
    page->addSubview(label());
    page->addSubview(editBtn());
    setUpUI();
}

const std::shared_ptr<platform::ImageView>& OVAuditFailureViewController::image() {
    // The Chinese text is the name of an image, not a caption, so translating it would break the
    // lookup.
    if (!image_) image_ = platform::ImageView::create(platform::Image::named("审核未通过"));
    return image_;
}

const std::shared_ptr<platform::Label>& OVAuditFailureViewController::auditL() {
    if (!auditL_) {
        auditL_ = platform::Label::create();
        auditL_->setText("抱歉，审核失败!");
        auditL_->setFont(platform::Font::systemFont(20));
        auditL_->setTextColor(Extend::colorWithHexString("CD3131"));
    }
    return auditL_;
}

const std::shared_ptr<platform::Label>& OVAuditFailureViewController::label() {
    if (!label_) {
        label_ = platform::Label::create();
        label_->setText("您提交的认证未通过审核，编辑认证信息重新审核～");
        label_->setFont(platform::Font::systemFont(14));
        label_->setTextColor(Extend::colorWithHexString("666666"));
        label_->setTextAlignment(platform::TextAlignment::Center);
        // Allows the sentence to wrap onto a second line. It is set on creation, ahead of the
        // height measurement in setUpUI.
        label_->setNumberOfLines(2);
    }
    return label_;
}

const std::shared_ptr<platform::Button>& OVAuditFailureViewController::editBtn() {
    if (!editBtn_) {
        editBtn_ = platform::Button::create();
        editBtn_->setBackgroundImage(platform::Image::named("Rectangle 5"));
        editBtn_->setTitle("编辑信息");
        editBtn_->setTitleColor(platform::Color::white());
        editBtn_->titleLabel()->setFont(platform::Font::systemFont(16));
        editBtn_->setIdentifier("editBtn");
        // The controller keeps the button and the button keeps its handler, so the handler holds
        // the controller weakly. If the controller is already gone, the tap does nothing.
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        editBtn_->addAction(
            [weak](platform::Control&) {
                if (auto self = std::dynamic_pointer_cast<OVAuditFailureViewController>(weak.lock()))
                    self->editBtnAction();
            },
            platform::ControlEventTouchUpInside);
    }
    return editBtn_;
}

void OVAuditFailureViewController::editBtnAction() {
    // Each tap pushes a newly made editing screen, so no state carries over from an earlier visit
    // through this controller.
    PushVC::pushVC(*this, std::make_shared<OVEditPerAndinsViewController>());
}

void OVAuditFailureViewController::setUpUI() {
    using platform::LayoutAttribute;
    auto page = orvi::common::pageOf(*this);
    image()->makeConstraints([&](platform::ConstraintMaker& make) {
        // Start of the column: the picture spans 66 to 222 below the page's top, which puts the
        // headline's top at 270 after its gap of 48.
        make.top().equalTo(page).offset(66);
        make.centerX().equalTo(page);
        make.size().equalTo(platform::Size{168, 156});
    });
    // The texts' fitted sizes are given outright, so the column is fixed by its constraints alone.
    const double unbounded = std::numeric_limits<double>::infinity();
    const double width = platform::Screen::main().bounds().width();
    auditL()->makeConstraints([&](platform::ConstraintMaker& make) {
        // Measured with the screen's width and no height limit, so the height follows from the
        // text and font alone.
        make.size().equalTo(auditL()->sizeThatFits({width, unbounded}));
        make.top().equalTo(image(), LayoutAttribute::Bottom).offset(48);
        make.centerX().equalTo(image());
    });
    label()->makeConstraints([&](platform::ConstraintMaker& make) {
        // The 60 taken off here is the two side insets of 30 below. On a 375-wide screen the text
        // is measured at 315, the width it gets when the page is as wide as the screen. Changing
        // one number without the other would give a height for the wrong line breaks.
        make.height().equalTo(label()->sizeThatFits({width - 60, unbounded}).height);
        make.top().equalTo(auditL(), LayoutAttribute::Bottom).offset(13);
        make.left().right().equalTo(page).inset(30);
    });
    editBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        // Hangs from the explanation, so the button moves down when that text needs its second
        // line. With insets of 10 it is 355 wide on a 375-wide page.
        make.top().equalTo(label(), LayoutAttribute::Bottom).offset(56);
        make.left().right().equalTo(page).inset(10);
        make.height().equalTo(50);
    });
}
