/*
 * Builds one tab: a title that takes taps and a square close button. The tab holds its record or
 * status and its selected flag, and passes them to didSelect and didClose; it neither selects nor
 * removes itself, which is left to whoever sets those blocks. initWithFrame runs setup only after
 * the tab is shared, since the callbacks need a weak pointer to it.
 */
#include "live/board/OVFileSelecterSubView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

std::shared_ptr<OVFileSelecterSubView> OVFileSelecterSubView::initWithFrame(platform::Rect frame) {
    auto tab = std::make_shared<OVFileSelecterSubView>(frame);
    tab->setup();
    return tab;
}

OVFileSelecterSubView::OVFileSelecterSubView(platform::Rect frame) : platform::View(frame) {}

// Needs shared_from_this for the targets, so it runs after construction.
void OVFileSelecterSubView::setup() {
    // close() and titleLB() build their views on first use, so they must run before close_ and
    // titleLB_ are used directly below.
    addSubview(close());
    addSubview(titleLB());
    setBackgroundColor(normalColor());
    close_->makeConstraints([&](ConstraintMaker& make) {
        make.right().centerY().height().equalTo(*this);
        // Width follows the button's own height: in a tab 120 by 24 the button takes 24 and the
        // title the other 96.
        make.width().equalTo(*close_, LayoutAttribute::Height);
    });
    titleLB_->makeConstraints([&](ConstraintMaker& make) {
        make.left().top().bottom().equalTo(*this);
        make.right().equalTo(close_, LayoutAttribute::Left);
    });
    addGestureRecognizer(platform::TapGestureRecognizer::create([](platform::GestureRecognizer&) {}, 2));
}

platform::Color OVFileSelecterSubView::normalColor() {
    return platform::Color::rgb255(139, 139, 139, 0.6);
}
platform::Color OVFileSelecterSubView::selectedColor() {
    return platform::Color::rgb255(205, 49, 49, 0.6);
}

void OVFileSelecterSubView::setModel(const OVHtmlPptModel& model) {
    model_ = model;
    titleLB()->setText(model.docName.value_or(""));
}

// Leaves the title alone, so a tab given only a status shows no text.
void OVFileSelecterSubView::setStatus(std::shared_ptr<OrviStatus> status) {
    status_ = std::move(status);
}

void OVFileSelecterSubView::setIsSelect(bool isSelect) {
    isSelect_ = isSelect;
    setBackgroundColor(isSelect ? selectedColor() : normalColor());
}

const std::shared_ptr<OVButton>& OVFileSelecterSubView::close() {
    if (!close_) {
        // Before a shared_ptr owns the tab this would be empty, and since the button is cached,
        // its taps would then stay without effect.
        std::weak_ptr<platform::View> weak = weak_from_this();
        close_ = OVButton::initWithTarget([weak](platform::Control&) {
            if (auto self = std::static_pointer_cast<OVFileSelecterSubView>(weak.lock())) self->closeAction();
        });
        close_->setImage(Util::setImageName("fileClose"));
        close_->setIdentifier("fileListClose");
    }
    return close_;
}

const std::shared_ptr<platform::Label>& OVFileSelecterSubView::titleLB() {
    if (!titleLB_) {
        titleLB_ = platform::Label::create();
        titleLB_->setFont(platform::Font::systemFont(9));
        titleLB_->setTextColor(Extend::colorWithHexString("ffffff"));
        titleLB_->setTextAlignment(platform::TextAlignment::Center);
        titleLB_->setBackgroundColor(platform::Color::clear());
        titleLB_->setUserInteractionEnabled(true);
        std::weak_ptr<platform::View> weak = weak_from_this();
        titleLB_->addGestureRecognizer(
            platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
                if (auto self = std::static_pointer_cast<OVFileSelecterSubView>(weak.lock()))
                    self->tapAction();
            }));
    }
    return titleLB_;
}

void OVFileSelecterSubView::tapAction() {
    // isSelect_ is the state before this tap; the receiver changes it through setIsSelect.
    if (didSelect) didSelect(isSelect_, *this);
}

void OVFileSelecterSubView::closeAction() {
    if (didClose) didClose(*this, model_, status_);
}
