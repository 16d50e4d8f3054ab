/*
 * Lists a room's members in a table of one or two sections and passes taps, button presses and
 * end-of-list scrolling to blocks. A refresh splits the members into two stored groups, and the
 * table callbacks answer from those groups through group(), so section numbers have one meaning
 * throughout. Flags and the count are stored too and reach a row only when cellForRow() runs,
 * hence the reloads. A change to the groups must be followed by a reload, or the table asks for
 * rows that have moved.
 */
#include "live/tools/OVMamberView.h"

#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <utility>

using platform::ConstraintMaker;

namespace {

// Ids beyond 32 bits meet at the limit: 3000000000 and 4000000000 both become 2147483647 and so
// count as equal when sorted.
int32_t sortKey(const OrviUser& member) {
    const int64_t id = orvi::integerValueOfText(member.user_id);
    return static_cast<int32_t>(
        std::clamp<int64_t>(id, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool notchedType(const std::string& type) {
    return type == "iPhone X" || type == "iPhone XR" || type == "iPhone XS Max" || type == "Simulator";
}

}  // namespace

OVMamberView::OVMamberView(platform::Rect frame) : OVPopShadowView(frame) {
    backGroundView_ = platform::View::create();
    backGroundView_->setBackgroundColor(Extend::colorWithHexString("f4f4f4"));
    tableView_ = platform::TableView::create();
    tableView_->setBackgroundColor(Extend::colorWithHexString("f4f4f4"));
    tableView_->separatorStyleNone = true;
    tableView_->sectionHeaderHeight = 0.01;
    auto footer = platform::View::create();
    footer->setBackgroundColor(Extend::colorWithHexString("f4f4f4"));
    tableView_->setTableFooterView(footer);
    tableView_->registerCell(OVMemberTableViewCell::kReuseIdentifier,
                             [] { return std::make_shared<OVMemberTableViewCell>(); });
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(backGroundView_);
    backGroundView_->addSubview(tableView_);
}

std::shared_ptr<OVMamberView> OVMamberView::initWithFrame(platform::Rect frame) {
    return std::make_shared<OVMamberView>(frame);
}

namespace {

using Keyed = std::vector<std::pair<int32_t, const OVUserSelectStatu*>>;

// Descending by key; equal keys keep their given order.
void appendSorted(Keyed& part, std::vector<OVUserSelectStatu>& out) {
    std::stable_sort(part.begin(), part.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [key, m] : part) out.push_back(*m);
}

}  // namespace

std::vector<OVUserSelectStatu> OVMamberView::sortArr(const std::vector<OVUserSelectStatu>& members) {
    // Each id is read once, not inside the comparison.
    Keyed keyed;
    keyed.reserve(members.size());
    // The entries point into members, which must stay unchanged until appendSorted() has copied
    // the records out.
    for (const auto& m : members) keyed.emplace_back(sortKey(m.member()), &m);
    std::vector<OVUserSelectStatu> sorted;
    sorted.reserve(members.size());
    appendSorted(keyed, sorted);
    return sorted;
}

void OVMamberView::setDataSource(const std::vector<OVUserSelectStatu>& members) {
    // members must not be one of the stored groups, since both are emptied before it is read.
    teacherGroup_.clear();
    studentGroup_.clear();
    // Each member's extension is read once per refresh.
    Keyed hands, onStage, others, web;
    for (const auto& statu : members) {
        const OrviUser member = statu.member();
        const auto entry = std::make_pair(sortKey(member), &statu);
        // The first match wins. Teachers go in at the front and assistants at the back, so T1, A1,
        // T2 ends as T2, T1, A1. A raised hand outranks a stream, and a web client is put in the
        // web part only if it has neither.
        if (member.role == 1)
            teacherGroup_.insert(teacherGroup_.begin(), statu);
        else if (member.role == 3)
            teacherGroup_.push_back(statu);
        else if (statu.isHansUp)
            hands.push_back(entry);
        else if (statu.hasStream)
            onStage.push_back(entry);
        else if (OVMemberTableViewCell::isWebClient(member.sdk))
            web.push_back(entry);
        else
            others.push_back(entry);
    }
    studentGroup_.reserve(members.size());
    // This list, not the order of the tests above, fixes the order of the parts on screen; others
    // is filled last in the tests just because it takes what is left.
    for (auto* part : {&hands, &onStage, &others, &web}) appendSorted(*part, studentGroup_);
    tableView_->reloadData();
}

void OVMamberView::setAllChatBan(bool allBan, bool allMute) {
    isAllBan_ = allBan;
    isAllMute_ = allMute;
    tableView_->reloadData();
}

void OVMamberView::loadMore() {
    if (loadMoreBlock_) loadMoreBlock_();
}

// Centres a 16:9 area on the screen and goes a seventh of its height below its top. For 1024 x 768
// the area is 576 high: 96 + 82.3 gives about 178. The listed device types take the area's width
// from the screen height, which makes the first term 0: 812 x 375 gives about 53.6.
double OVMamberView::panelTop(double screenWidth, double screenHeight, const std::string& deviceType) {
    const double stage = notchedType(deviceType) ? screenHeight * 16 / 9 : screenWidth;
    return (screenHeight - stage * 9 / 16) / 2 + (stage / 7) * 9 / 16;
}

void OVMamberView::layout() {
    const platform::Rect screen = platform::Screen::main().bounds();
    const double top =
        panelTop(screen.size.width, screen.size.height, OVDevice::getDeviceType(platform::Device::current()));
    backGroundView_->remakeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(*this);
        make.top().equalTo(*this).offset(top);
    });
    tableView_->remakeConstraints([&](ConstraintMaker& make) {
        make.left().top().equalTo(backGroundView_).offset(10);
        make.right().equalTo(backGroundView_).offset(-10);
        make.bottom().equalTo(backGroundView_).offset(-15);
    });
}

void OVMamberView::changeLayoutAnimate() {
    if (!superview()) return;
    makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(superview()); });
}

// Without teachers the second group moves up to section 0; with both groups empty, the one
// remaining section has no rows.
const std::vector<OVUserSelectStatu>& OVMamberView::group(int64_t section) const {
    if (section == 0 && !teacherGroup_.empty()) return teacherGroup_;
    return studentGroup_;
}

int64_t OVMamberView::numberOfSections(platform::TableView&) {
    return !teacherGroup_.empty() && !studentGroup_.empty() ? 2 : 1;
}

int64_t OVMamberView::numberOfRows(platform::TableView&, int64_t section) {
    return static_cast<int64_t>(group(section).size());
}

double OVMamberView::heightForHeader(platform::TableView& table, int64_t section) {
    return section == 1 && numberOfSections(table) == 2 ? 10 : 0.01;
}

std::shared_ptr<platform::TableViewCell> OVMamberView::cellForRow(platform::TableView& table,
                                                                  platform::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<OVMemberTableViewCell>(
        table.dequeueReusableCell(OVMemberTableViewCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<OVMemberTableViewCell>();
    cell->setIsAllBan(isAllBan_);
    cell->setIsAllMute(isAllMute_);
    // The style goes in before the record, because setModel() reads it when it decides which
    // buttons to hide.
    cell->setShowTeacherStyle(showTeacherStyle_);
    cell->setModel(group(ip.section).at(static_cast<std::size_t>(ip.row)));
    cell->userCount->setTitle(fmt::format("{}人", num_));
    // A reused cell keeps its block. That works because the block captures the list and the row,
    // while the record arrives as an argument at each press.
    if (!cell->hasBtnDidBlock()) {
        // Weak in both directions: the list holds the table, the table its rows.
        cell->setBtnDidBlock(
            [list = ref(), self = this, row = cell->ref()](int64_t code, const OVUserSelectStatu& record) {
                if (!list) return;
                auto* cellView = dynamic_cast<OVMemberTableViewCell*>(row.get());
                if (self->actionBlock_ && cellView) self->actionBlock_(code, record, *cellView);
                // Tested again, since the action may have closed and released the list.
                if (list) self->tableView_->reloadData();
            });
    }
    return cell;
}

void OVMamberView::didSelectRow(platform::TableView& table, platform::IndexPath ip) {
    table.deselectRow(ip, false);
    if (didSelectBlock_) didSelectBlock_(group(ip.section).at(static_cast<std::size_t>(ip.row)));
}

// With a table 400 high and content of 800, this fires from just past offset 400; content shorter
// than the table satisfies it at offset 0.
void OVMamberView::scrollViewDidScroll(platform::ScrollView& scroll) {
    if (scroll.contentSize().height < scroll.contentOffset().y + scroll.frame().size.height && !isLoading_)
        loadMore();
}
