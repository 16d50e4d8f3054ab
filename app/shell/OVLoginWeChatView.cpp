/*
 * Assembles the whole entry in its factory, from the icon down to the caption and then outwards to
 * the two lines, each part placed relative to the one before. Afterwards the only activity is a
 * tap, which goes from the icon to btnAction and on to the stored block, if there is one.
 */
#include "app/shell/OVLoginWeChatView.h"

#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"

std::shared_ptr<OVLoginWeChatView> OVLoginWeChatView::initWithFrame(platform::Rect frame,
                                                                    const std::string& imageName,
                                                                    const std::string& title, Block block) {
    auto v = std::make_shared<OVLoginWeChatView>(frame);
    v->setBackgroundColor(platform::Color::clear());
    v->loginWeChatBlock = std::move(block);

    v->icon_ = platform::Button::create(platform::ButtonType::Custom);
    v->icon_->setImage(platform::Image::named(imageName));
    // The view owns the icon and the icon owns its action, so a strong capture here would keep the
    // view alive forever.
    std::weak_ptr<platform::View> weak = v;
    v->icon_->addAction(
        [weak](platform::Control&) {
            if (auto self = std::static_pointer_cast<OVLoginWeChatView>(weak.lock())) self->btnAction();
        },
        platform::ControlEventTouchUpInside);
    v->addSubview(v->icon_);
    v->icon_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{42, 42});
        make.centerX().equalTo(*v);
        make.top().equalTo(*v);
    });

    v->caption_ = platform::Label::create();
    v->caption_->setTextAlignment(platform::TextAlignment::Center);
    v->caption_->setText(title);
    v->caption_->setTextColor(platform::Color::white());
    v->caption_->setFont(platform::Font::systemFont(14));
    // Added before its constraints are made, because they tie it to the icon and both need a
    // common parent.
    v->addSubview(v->caption_);
    v->caption_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{120, 20});
        make.top().equalTo(*v->icon_, platform::LayoutAttribute::Bottom).offset(10);
        make.centerX().equalTo(*v);
    });

    // The lines take the width the 120-wide caption leaves, so a view 300 wide gets two of 90.
    // They sit at the caption's middle, 42 + 10 + 10 = 62 below the top.
    for (bool left : {true, false}) {
        auto line = platform::View::create();
        line->setBackgroundColor(platform::Color::white().withAlpha(0.7));
        v->addSubview(line);
        line->makeConstraints([&](platform::ConstraintMaker& make) {
            make.height().equalTo(1);
            make.centerY().equalTo(*v->caption_);
            if (left) {
                make.left().equalTo(*v);
                make.right().equalTo(*v->caption_, platform::LayoutAttribute::Left);
            } else {
                make.left().equalTo(*v->caption_, platform::LayoutAttribute::Right);
                make.right().equalTo(*v);
            }
        });
        (left ? v->leftLine_ : v->rightLine_) = line;
    }
    return v;
}

void OVLoginWeChatView::btnAction() {
    if (loginWeChatBlock) loginWeChatBlock();
}
