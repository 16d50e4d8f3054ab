/*
 * Builds the pack tiles, lays them out in a grid and reports taps. A tile's tag is its index in
 * `kPacks`, and that one number links title, selection and the action block. Tiles are created
 * once in the constructor; later layout passes only move them.
 */
#include "app/payments/UISixBtnView.h"

#include "app/payments/OVUserBalance.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/TextRange.h"

#include <fmt/format.h>

std::shared_ptr<UISixBtnView> UISixBtnView::create() {
    return std::make_shared<UISixBtnView>();
}

UISixBtnView::UISixBtnView(platform::Rect frame) : platform::View(frame) {
    creatContent();
}

// An index past the last pack gives an empty title instead of reading outside the table.
std::string UISixBtnView::packTitle(size_t index) {
    if (index >= kPacks.size()) return {};
    return fmt::format("{}{}\n(¥ {})", kPacks[index].coins, orvi::kCoinName, kPacks[index].yuan);
}

namespace {

// The coin part in `coinColor` (the button's own font), the price part light grey at 14.
platform::AttributedString packText(size_t index, const platform::Color& coinColor) {
    // Must match the start of `packTitle` exactly, because its length decides where the grey part
    // begins.
    const std::string coins = fmt::format("{}{}", UISixBtnView::kPacks[index].coins, orvi::kCoinName);
    const std::string whole = UISixBtnView::packTitle(index);
    platform::AttributedString text(
        whole, {.foregroundColor = coinColor,
                .paragraphStyle = platform::ParagraphStyle{.alignment = platform::TextAlignment::Center}});
    // Ranges count UTF-16 units, not bytes: "12.6欧维豆" is 7 units but 13 bytes in UTF-8. For the
    // first pack the grey range is {7, 7}, from the line break to the closing bracket.
    const size_t coinUnits = platform::utf16Length(coins);
    text.addAttributes(
        {.font = platform::Font::systemFont(14), .foregroundColor = platform::Color::lightGray()},
        {coinUnits, text.length() - coinUnits});
    return text;
}

}  // namespace

void UISixBtnView::creatContent() {
    for (size_t i = 0; i < kPacks.size(); ++i) {
        auto button = OVRoundCornerButton::initWithFrame();
        button->setTag(int64_t(i));
        button->setIdentifier(fmt::format("pack{}", i));
        // The house tile's 24 points would break "1818.6欧维豆" over a third of a phone's width.
        button->titleLabel()->setFont(platform::Font::systemFont(kTitleFontSize));
        button->titleLabel()->setNumberOfLines(2);
        button->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
        button->setAttributedTitle(packText(i, Extend::colorWithHexString("cd3131")));
        // The selected state has its own text with white coins, so selecting a tile recolours it
        // without rebuilding the title.
        button->setAttributedTitle(packText(i, platform::Color::white()), platform::ControlStateSelected);
        button->addTarget(this, &UISixBtnView::btnAction, platform::ControlEventTouchUpInside);
        addSubview(button);
        btnArr_.push_back(button);
    }
}

void UISixBtnView::layoutSubviews() {
    platform::View::layoutSubviews();
    // Four gaps: one at each edge and two between tiles. At a width of 375 a tile is (375 - 48) /
    // 3 = 109 wide, the columns start at 12, 133 and 254, and the last ends at 363.
    const double width = (bounds().size.width - 4 * kGap) / 3;
    for (size_t i = 0; i < btnArr_.size(); ++i) {
        const double x = kGap + double(i % 3) * (width + kGap);
        const double y = i < 3 ? 0 : kSecondRowTop;
        btnArr_[i]->setFrame({x, y, width, kRowHeight});
    }
}

// Selects at most one tile and does not call the action block, so code can preset a choice
// silently. An index without a tile, such as -1, clears the selection.
void UISixBtnView::selectIndex(int64_t index) {
    for (auto& button : btnArr_) button->setSelected(button->tag() == index);
}

void UISixBtnView::btnAction(platform::Button& button) {
    const int64_t index = button.tag();
    selectIndex(index);
    // Called after the selection has changed, so the block already sees the new state. Tapping the
    // selected tile again calls it again.
    if (actionBlock_) actionBlock_(*this, index);
}
