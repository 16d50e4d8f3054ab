/*
 * Builds a guide page from a picture and a caption, which setImage() fills together after create()
 * has constructed the page and laid it out.
 */
#include "app/shell/OVGruideSubView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"

// Only adds the two views. Their constraints come from creatLayout(), so a page made through the
// constructor alone has no layout until that is called.
OVGruideSubView::OVGruideSubView(platform::Rect frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::white());
    addSubview(titleImage());
    addSubview(content());
}

const std::shared_ptr<platform::ImageView>& OVGruideSubView::titleImage() {
    if (!titleImage_) titleImage_ = platform::ImageView::create();
    return titleImage_;
}

const std::shared_ptr<platform::Label>& OVGruideSubView::content() {
    if (!content_) {
        content_ = platform::Label::create();
        content_->setTextAlignment(platform::TextAlignment::Center);
        content_->setTextColor(Extend::colorWithHexString("333333"));
        content_->setFont(platform::Font::systemFont(18));
    }
    return content_;
}

// On a page 375 points wide the picture is 375 by 375, and the text is 359 wide and runs from 419
// to 443 points down.
void OVGruideSubView::creatLayout() {
    titleImage()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.top().equalTo(*this);
        make.centerX().equalTo(*this);
        make.width().equalTo(*this);
        make.height().equalTo(*this, platform::LayoutAttribute::Width);
    });
    content()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().equalTo(*this).offset(8);
        make.right().equalTo(*this).offset(-8);
        make.height().equalTo(24);
        make.top().equalTo(*titleImage(), platform::LayoutAttribute::Bottom).offset(44);
    });
}

void OVGruideSubView::setImage(std::shared_ptr<platform::Image> image, const std::string& text) {
    titleImage()->setImage(std::move(image));
    content()->setText(text);
}
