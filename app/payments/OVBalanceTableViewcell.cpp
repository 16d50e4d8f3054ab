/*
 * Builds, fills and lays out one row of the balance history. The constructor hangs a white card on
 * the cell and three labels on the card, each made by its getter on first use. Handing in a record
 * copies it, writes its ready-made texts into the labels and requests a layout; the layout pass
 * then positions each label by its measured text, so new texts need a new pass.
 */
#include "app/payments/OVBalanceTableViewcell.h"

#include "foundation/tools/UIColor+Extend.h"

namespace {
std::shared_ptr<platform::Label> balanceLabel(double size, const char* color) {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFont(size));
    label->setTextColor(Extend::colorWithHexString(color));
    return label;
}
}  // namespace

OVBalanceTableViewcell::OVBalanceTableViewcell(std::string reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    setBackgroundColor(Extend::colorWithHexString("F8F8F8"));
    addSubview(bgWhite());
    bgWhite()->addSubview(titleLB());
    bgWhite()->addSubview(moneyLB());
    bgWhite()->addSubview(timeLB());
}

const std::shared_ptr<platform::View>& OVBalanceTableViewcell::bgWhite() {
    if (!bgWhite_) {
        bgWhite_ = platform::View::create();
        bgWhite_->setBackgroundColor(platform::Color::white());
    }
    return bgWhite_;
}
const std::shared_ptr<platform::Label>& OVBalanceTableViewcell::titleLB() {
    if (!titleLB_) titleLB_ = balanceLabel(16, "333333");
    return titleLB_;
}
const std::shared_ptr<platform::Label>& OVBalanceTableViewcell::timeLB() {
    if (!timeLB_) timeLB_ = balanceLabel(12, "666666");
    return timeLB_;
}
const std::shared_ptr<platform::Label>& OVBalanceTableViewcell::moneyLB() {
    if (!moneyLB_) moneyLB_ = balanceLabel(16, "333333");
    return moneyLB_;
}

void OVBalanceTableViewcell::setModel(const OVPayDetailModel& model) {
    model_ = model;
    titleLB()->setText(model.subjectText());
    moneyLB()->setText(model.moneyText());
    timeLB()->setText(model.timeText());
    // The frames come from the text sizes, so a reused cell would keep the previous row's label
    // frames without this.
    setNeedsLayout();
}

void OVBalanceTableViewcell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    const platform::Rect b = bounds();
    // A cell of 375 by 80 gives a card of 355 by 70. The clamp keeps the size from going negative
    // while the cell is still smaller than its margins.
    bgWhite()->setFrame({10, 5, std::max(0.0, b.size.width - 20), std::max(0.0, b.size.height - 10)});
    const platform::Size card = bgWhite()->bounds().size;
    // The huge bound asks for the text's natural size instead of one fitted to the card.
    const platform::Size title = titleLB()->sizeThatFits({1e6, 1e6});
    titleLB()->setFrame({10, 10, title.width, title.height});
    const platform::Size time = timeLB()->sizeThatFits({1e6, 1e6});
    timeLB()->setFrame({10, card.height - 10 - time.height, time.width, time.height});
    const platform::Size money = moneyLB()->sizeThatFits({1e6, 1e6});
    // Anchored to the bottom right corner: on a 355 by 70 card, an amount measuring 60 by 20
    // starts at x 285 and y 40.
    moneyLB()->setFrame(
        {card.width - 10 - money.width, card.height - 10 - money.height, money.width, money.height});
}
