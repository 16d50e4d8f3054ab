/*
 * Supplies three cell kinds for the course payment pages. Two are loaded from nibs: registration
 * hands the table a factory, the factory loads the nib, and awakeFromNib looks up the card and
 * labels by identifier and keeps weak pointers to them. The third is built in code, with views
 * made on first use and owned by the cell. Texts are left to the users of the cells in all three
 * cases.
 */
#include "app/payments/OVPayCells.h"

#include "app/common/NibCell.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"

namespace {
// Shared by the three text labels of OVPaySecondCell, which differ in size and colour alone.
std::shared_ptr<platform::Label> payCellLabel(double size, const char* color) {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFont(size));
    label->setTextColor(Extend::colorWithHexString(color));
    return label;
}
}  // namespace

// ---- OVCourseSummaryTableViewCell ----------------------------------------------------------------

std::shared_ptr<OVCourseSummaryTableViewCell> OVCourseSummaryTableViewCell::loadFromNib() {
    // The reuse identifier doubles as the nib's name, so changing the constant also changes which
    // nib is looked up.
    return platform::Nib::loadOwnClass<OVCourseSummaryTableViewCell>(kReuseIdentifier,
                                                                     platform::Bundle::mainBundle());
}

void OVCourseSummaryTableViewCell::registerNib(platform::TableView& table) {
    // The factory runs when the table needs a new cell. The cast gives the lambda the base pointer
    // as its return type.
    table.registerCell(kReuseIdentifier,
                       [] { return std::static_pointer_cast<platform::TableViewCell>(loadFromNib()); });
}

void OVCourseSummaryTableViewCell::awakeFromNib() {
    moveNibOutletsToContent(*this, {"summaryCard"});
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    // Held weakly, since the view tree owns the views. The getters therefore return null when an
    // outlet was not found or its view is gone, and callers have to test for that.
    card_ = platform::Nib::findIdentified(*this, "summaryCard");
    payInfoLB_ = platform::Nib::outlet<platform::Label>(*this, "payInfoLB");
    titleLB_ = platform::Nib::outlet<platform::Label>(*this, "titleLB");
    contentLB_ = platform::Nib::outlet<platform::Label>(*this, "contentLB");
    // Tested because a nib without a "summaryCard" view leaves card_ empty.
    if (auto card = cardView()) card->layer().cornerRadius = 3;
}

// ---- OVPayTableViewCell -----------------------------------------------------------------------------

std::shared_ptr<OVPayTableViewCell> OVPayTableViewCell::loadFromNib() {
    return platform::Nib::loadOwnClass<OVPayTableViewCell>(kReuseIdentifier, platform::Bundle::mainBundle());
}

void OVPayTableViewCell::registerNib(platform::TableView& table) {
    table.registerCell(kReuseIdentifier,
                       [] { return std::static_pointer_cast<platform::TableViewCell>(loadFromNib()); });
}

void OVPayTableViewCell::awakeFromNib() {
    moveNibOutletsToContent(*this, {"payCard"});
    // The lookups go by these identifier strings, so renaming a view in the nib without changing
    // the string here leaves its getter returning null.
    card_ = platform::Nib::findIdentified(*this, "payCard");
    rightLB_ = platform::Nib::outlet<platform::Label>(*this, "rightLB");
    leftLB_ = platform::Nib::outlet<platform::Label>(*this, "leftLB");
    if (auto card = cardView()) card->layer().cornerRadius = 3;
}

// ---- OVPaySecondCell --------------------------------------------------------------------------------

OVPaySecondCell::OVPaySecondCell(std::string reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    selectionStyle = platform::TableViewCellSelectionStyle::None;
    // Added before bottomL, so the card lies beneath that label where the two overlap. topL and
    // contentL sit on the card and take their frames in its coordinates, while bottomL takes its
    // frame in the cell's.
    addSubview(whiteBg());
    whiteBg()->addSubview(topL());
    whiteBg()->addSubview(contentL());
    addSubview(bottomL());
}

const std::shared_ptr<platform::Label>& OVPaySecondCell::whiteBg() {
    if (!whiteBg_) {
        whiteBg_ = platform::Label::create();
        whiteBg_->setBackgroundColor(platform::Color::white());
    }
    return whiteBg_;
}
const std::shared_ptr<platform::Label>& OVPaySecondCell::topL() {
    if (!topL_) topL_ = payCellLabel(15, "333333");
    return topL_;
}
const std::shared_ptr<platform::Label>& OVPaySecondCell::contentL() {
    if (!contentL_) {
        contentL_ = payCellLabel(12, "666666");
        // Zero lifts the line limit, so a long text can wrap when the user of the cell gives it
        // the height.
        contentL_->setNumberOfLines(0);
    }
    return contentL_;
}
const std::shared_ptr<platform::Label>& OVPaySecondCell::bottomL() {
    if (!bottomL_) bottomL_ = payCellLabel(13, "333333");
    return bottomL_;
}
