/*
 * Keeps a row of image buttons in which at most one is selected. Each button's tag is its position
 * in the image list, and that number links the tap handler, the selected state and the value given
 * to the block. The buttons are made once in the constructor, and every layout pass shares the
 * width among them.
 */
#include "app/common/OVShareView.h"

#include "platform/ui/Image.h"

namespace {
constexpr double kShareRowSpacing = 20;
constexpr double kShareRowEnds = 5;
constexpr double kShareRowTop = 5;
constexpr double kShareRowHeight = 60;
}  // namespace

std::shared_ptr<OVShareView> OVShareView::initWithFrame(platform::Rect frame, Block block,
                                                        std::vector<std::string> normalImages,
                                                        std::vector<std::string> selectImages) {
    return std::make_shared<OVShareView>(frame, std::move(block), std::move(normalImages),
                                         std::move(selectImages));
}

OVShareView::OVShareView(platform::Rect frame, Block block, std::vector<std::string> normalImages,
                         std::vector<std::string> selectImages)
    : platform::View(frame),
      block_(std::move(block)),
      normalImages_(std::move(normalImages)),
      selectImages_(std::move(selectImages)) {
    creatContent();
}

void OVShareView::creatContent() {
    for (size_t i = 0; i < normalImages_.size(); ++i) {
        auto button = platform::Button::create();
        button->setTag(static_cast<int64_t>(i));
        button->setImage(platform::Image::named(normalImages_[i]), platform::ControlStateNormal);
        // The second list may be shorter; buttons beyond its end get no image of their own for the
        // selected state.
        if (i < selectImages_.size())
            button->setImage(platform::Image::named(selectImages_[i]), platform::ControlStateSelected);
        button->addTarget(this, &OVShareView::btnAction, platform::ControlEventTouchUpInside);
        addSubview(button);
        buttons_.push_back(button);
    }
}

void OVShareView::btnAction(platform::Control& sender) {
    // Tags start at 0 and the index at -1, so with nothing selected no button can match and the
    // tap selects.
    if (sender.tag() == currentIndex_) {
        clearSelect();
    } else {
        setSelectIndex(sender.tag());
    }
    // Runs after the state has changed, so the block gets -1 when the tap cleared the selection.
    // Calling the setters directly does not run it.
    if (block_) block_(currentIndex_);
}

void OVShareView::setSelectIndex(int64_t index) {
    // The index is not checked against the buttons: one that matches no tag is stored and leaves
    // all of them unselected.
    currentIndex_ = index;
    for (auto& b : buttons_) b->setSelected(b->tag() == index);
}

void OVShareView::clearSelect() {
    currentIndex_ = -1;
    for (auto& b : buttons_) b->setSelected(false);
}

void OVShareView::layoutSubviews() {
    View::layoutSubviews();
    // An empty row must stop here, as the width below is divided by the count.
    if (buttons_.empty()) return;
    const double n = static_cast<double>(buttons_.size());
    // Three buttons in a width of 350 get (350 - 10 - 40) / 3 = 100 each, at x = 5, 125 and 245;
    // the last ends at 345, 5 short of the edge.
    const double width = (bounds().width() - 2 * kShareRowEnds - kShareRowSpacing * (n - 1)) / n;
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame({kShareRowEnds + static_cast<double>(i) * (width + kShareRowSpacing),
                               kShareRowTop, width, kShareRowHeight});
}
