/*
 * Lays out search history tags by hand, line by line, and lists hot names in a table below them.
 * The variant is read once in the constructor and decides where the tags live: on the view itself,
 * or in the table's header. New history and each layout pass both end in tagsViewWithTag(), which
 * throws the old tags away, places new ones for the current width and, in the full variant,
 * resizes the header. Taps on tags and on hot rows leave through the same historyBlock.
 */
#include "app/home/OVSearchTitleHistoryView.h"

#include "app/common/OVChangeLogoManager.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "ui/extensions/ImageNames.h"

#include <fmt/format.h>

namespace {

std::shared_ptr<platform::Label> srchLabel(double size, const char* colour) {
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFont(size));
    label->setTextColor(Extend::colorWithHexString(colour));
    return label;
}

}  // namespace

// ---- OVHotSearchTableViewCell ------------------------------------------------------------------------

OVHotSearchTableViewCell::OVHotSearchTableViewCell(const std::string& reuseIdentifier)
    : platform::TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier) {
    contentView()->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    numBL_ = srchLabel(12, "ffffff");
    numBL_->setTextColor(platform::Color::white());
    numBL_->setTextAlignment(platform::TextAlignment::Center);
    numBL_->setBackgroundColor(Extend::colorWithHexString("cccccc"));
    numBL_->setIdentifier("numBL");
    contentLB_ = srchLabel(12, "666666");
    contentLB_->setIdentifier("contentLB");
    contentView()->addSubview(numBL_);
    contentView()->addSubview(contentLB_);
}

void OVHotSearchTableViewCell::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    const platform::Size size = contentView()->bounds().size;
    numBL_->setFrame({14, (size.height - 18) / 2, 18, 18});
    // The text starts at 47, after the 14 margin, the 18 badge and a 15 gap. A content width of
    // 375 leaves 375 - 8 - 47 = 320 for it; a very narrow cell gets 0, not a negative width.
    const double left = 14 + 18 + 15;
    contentLB_->setFrame({left, (size.height - 20) / 2, std::max(0.0, size.width - 8 - left), 20});
}

std::string OVHotSearchTableViewCell::rankColour(int64_t row) {
    // Rows count from 0 while the badge shows row + 1, so row 2 is badge 3 in FAD961; other rows
    // are grey.
    switch (row) {
        case 0:
            return "FC3A2A";
        case 1:
            return "F76B1C";
        case 2:
            return "FAD961";
        default:
            return "CCCCCC";
    }
}

// ---- OVSearchTitleHistoryView ------------------------------------------------------------------------

OVSearchTitleHistoryView::OVSearchTitleHistoryView(platform::Rect frame) : platform::View(frame) {
    // Kept for the life of the view, because the subviews added below depend on it; a later change
    // of the setting does not move them.
    reduced_ = OVChangeLogoManager::shareInstance().isChange();
    historyTitle_ = srchLabel(14, "666666");
    historyTitle_->setText(platform::localizedString("历史记录"));
    historyTitle_->setIdentifier("historyTitle");
    deleteBtn_ = OVButton::initWithTarget();
    deleteBtn_->setImage(platform::Image::named(ImageNames::app("svg垃圾筒")));
    deleteBtn_->setHidden(true);
    deleteBtn_->setIdentifier("historyDelete");
    hotSearchTitle_ = srchLabel(14, "666666");
    hotSearchTitle_->setText("热门搜索");
    hotSearchTitle_->setHidden(true);
    hotTableView_ = platform::TableView::create();
    hotTableView_->setDataSource(this);
    hotTableView_->setDelegate(this);
    hotTableView_->registerCell(OVHotSearchTableViewCell::kIdentifier,
                                [] { return std::make_shared<OVHotSearchTableViewCell>(); });
    hotTableView_->setTableFooterView(platform::View::create());
    hotTableView_->setBackgroundColor(Extend::colorWithHexString("f8f8f8"));
    hotTableView_->separatorStyleNone = true;
    hotTableView_->setHidden(true);
    hotTableView_->setIdentifier("hotTable");
    if (reduced_) {
        addSubview(historyTitle_);
        addSubview(deleteBtn_);
    } else {
        addSubview(hotTableView_);
        // The height of 100 is provisional: tagsViewWithTag() sets the real one.
        tableHeaderView_ = platform::View::create({0, 0, frame.size.width, 100});
        tableHeaderView_->addSubview(historyTitle_);
        tableHeaderView_->addSubview(deleteBtn_);
        tableHeaderView_->addSubview(hotSearchTitle_);
        hotTableView_->setTableHeaderView(tableHeaderView_);
    }
}

double OVSearchTitleHistoryView::getWidthWithTitle(const std::string& text, const platform::Font& font) {
    // Measured on a throwaway label. The extra 10 leaves about 5 points on each side, as the tags
    // centre their text.
    auto label = platform::Label::create({0, 0, 1000, 0});
    label->setFont(font);
    label->setText(text);
    return label->sizeThatFits({1000, 0}).width + 10;
}

void OVSearchTitleHistoryView::setHistorys(std::vector<std::string> texts) {
    historys_ = std::move(texts);
    // Rebuilt at once with the present width; layoutSubviews() repeats it when the view gets its
    // real size.
    tagsViewWithTag();
}

void OVSearchTitleHistoryView::setHotData(std::vector<std::string> names) {
    dataSource_ = std::move(names);
    // The names are stored first, so dataSource() answers in both variants. In the full one even
    // an empty list shows the title and the table.
    if (reduced_) return;  // the reduced variant has no hot list
    hotTableView_->setHidden(false);
    hotSearchTitle_->setHidden(false);
    hotTableView_->reloadData();
}

void OVSearchTitleHistoryView::layoutSubviews() {
    platform::View::layoutSubviews();
    const platform::Size size = bounds().size;
    if (!reduced_) hotTableView_->setFrame({0, 0, size.width, size.height});
    tagsViewWithTag();
}

void OVSearchTitleHistoryView::tagsViewWithTag() {
    for (auto& tag : tagsArr_) tag->removeFromSuperview();
    tagsArr_.clear();
    const double width = bounds().size.width;
    // tableHeaderView_ exists only in the full variant, so it must not be dereferenced in the
    // reduced one.
    platform::View& holder = reduced_ ? *this : *tableHeaderView_;
    double headerHeight = kEmptyHeaderHeight;
    if (!historys_.empty()) {
        int64_t line = 0;
        double offset = 0;
        const platform::Font font = platform::Font::systemFont(12);
        for (const auto& text : historys_) {
            deleteBtn_->setHidden(false);
            const double w = getWidthWithTitle(text, font);
            if (offset + w + 10 > width) {
                ++line;
                offset = 0;
            }
            auto tag = srchLabel(12, "666666");
            tag->setText(text);
            tag->setFrame({15 + offset, 40 + 40 * double(line), w, kTagHeight});
            tag->setBackgroundColor(Extend::colorWithHexString("EEEEEE"));
            tag->setTextAlignment(platform::TextAlignment::Center);
            tag->layer().cornerRadius = 2;
            tag->layer().masksToBounds = true;
            tag->setUserInteractionEnabled(true);
            tag->setIdentifier("historyTag");
            // The view owns the tag and the tag its recogniser, so a strong capture would form a
            // cycle. The text is copied, as historys_ may change before the tap.
            std::weak_ptr<platform::View> weak = weak_from_this();
            tag->addGestureRecognizer(
                platform::TapGestureRecognizer::create([weak, text](platform::GestureRecognizer&) {
                    if (auto self = std::static_pointer_cast<OVSearchTitleHistoryView>(weak.lock()))
                        self->tagDidCLick(text);
                }));
            holder.addSubview(tag);
            tagsArr_.push_back(tag);
            offset += w + 10;
        }
        headerHeight = tagsArr_.back()->frame().origin.y + kTagHeight + 16 + 20;
    }
    // The title and the delete button keep their places at the top; the hot title the last 20 points.
    historyTitle_->setFrame({13, 14, 200, 20});
    deleteBtn_->setFrame({width - 36, 0, 36, 36});
    if (reduced_) return;
    tableHeaderView_->setFrame({0, 0, width, headerHeight});
    hotSearchTitle_->setFrame({13, headerHeight - 20, 91, 20});
    hotTableView_->setTableHeaderView(tableHeaderView_);  // the new height takes effect
    hotTableView_->reloadData();
}

void OVSearchTitleHistoryView::tagDidCLick(const std::string& text) {
    if (historyBlock) historyBlock(text);
}

std::shared_ptr<platform::TableViewCell> OVSearchTitleHistoryView::cellForRow(platform::TableView& table,
                                                                              platform::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<OVHotSearchTableViewCell>(
        table.dequeueReusableCell(OVHotSearchTableViewCell::kIdentifier));
    if (!cell) cell = std::make_shared<OVHotSearchTableViewCell>();
    // A row outside the list gets a cell without new content, not an out-of-range read.
    if (ip.row < 0 || ip.row >= int64_t(dataSource_.size())) return cell;
    cell->numBL()->setText(fmt::format("{}", ip.row + 1));
    // Set for each row, since a reused cell still has the colour of its former rank.
    cell->numBL()->setBackgroundColor(
        Extend::colorWithHexString(OVHotSearchTableViewCell::rankColour(ip.row)));
    cell->contentLB()->setText(dataSource_[size_t(ip.row)]);
    return cell;
}

void OVSearchTitleHistoryView::didSelectRow(platform::TableView& table, platform::IndexPath ip) {
    table.deselectRow(ip, true);
    if (ip.row < 0 || ip.row >= int64_t(dataSource_.size())) return;
    const std::string name = dataSource_[size_t(ip.row)];  // the block may replace the list
    if (historyBlock) historyBlock(name);
}

void OVSearchTitleHistoryView::scrollViewDidScroll(platform::ScrollView&) {
    // The text field lies outside this view, so the keyboard is dismissed through the key window.
    if (auto key = platform::Window::keyWindow()) key->endEditing(true);
}
