/*
 * Shows a one-line caption whose plate and signal icon are constrained to the text label, so a
 * longer text widens the plate and carries the icon along. An owner passes the result of caption
 * to setRoomID, and the level that levelOfSamples works out from a batch of round trips to
 * setNetStat.
 */
#include "live/room/OVInteractiveRoomIDView.h"

#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Constraints.h"
#include "ui/extensions/ImageNames.h"

#include <fmt/format.h>

OVInteractiveRoomIDView::OVInteractiveRoomIDView(platform::Rect frame) : platform::View(frame) {
    grayView_ = platform::View::create();
    grayView_->setBackgroundColor(platform::Color::rgba(0.2, 0.2, 0.2, 0.1));
    grayView_->layer().cornerRadius = 2;
    netWorkStatImage_ = platform::ImageView::create(Util::setImageName("信号优"));
    label_ = platform::Label::create();
    label_->setTextColor(platform::Color::white());
    label_->setFont(platform::Font::systemFont(10));
    label_->setTextAlignment(platform::TextAlignment::Right);
    addSubview(grayView_);
    addSubview(netWorkStatImage_);
    addSubview(label_);

    label_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().greaterThanOrEqualTo(kMinLabelWidth);
        m.center().equalTo(*this);
        m.height().equalTo(*this);
    });
    grayView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.height().equalTo(label_);
        // At the minimum label width of 80 the plate is 104 wide. Its centre lies 10 further left,
        // so it reaches 22 points past the label on the left and 2 on the right; the icon fits
        // into the left part.
        m.width().equalTo(label_, platform::LayoutAttribute::Width).multipliedBy(1.3);
        m.centerY().equalTo(*this);
        m.centerX().equalTo(*this).offset(-10);
    });
    netWorkStatImage_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.size().equalTo(platform::Size{13, 10});
        m.centerY().equalTo(grayView_);
        m.left().equalTo(grayView_).offset(7);
    });
}

void OVInteractiveRoomIDView::setRoomID(std::string_view text) {
    label_->setText(text);
}

std::string OVInteractiveRoomIDView::caption(std::string_view roomName, std::string_view roomAlias) {
    return fmt::format("{} ID:{}", roomName, roomAlias);
}

void OVInteractiveRoomIDView::setNetStat(int64_t level) {
    static constexpr const char* kIcons[] = {ImageNames::live("信号优"), ImageNames::live("信号良"),
                                             ImageNames::live("信号差")};
    // Keeps the index inside the three-entry table.
    if (level < 0 || level > 2) return;
    netWorkStatImage_->setImage(Util::setImageName(kIcons[level]));
}

int64_t OVInteractiveRoomIDView::levelOfSamples(const std::vector<int64_t>& samples) {
    int64_t bad = 0;
    // Taken as unsigned, a time-out (−1) is larger than any round trip.
    for (int64_t s : samples) bad += static_cast<uint64_t>(s) > 1000;
    // The samples 40, −1 and 1200 hold two bad ones and give 1; an empty batch gives 0.
    return bad <= 1 ? 0 : bad == 2 ? 1 : 2;
}
