/*
 * Keeps a list of entries and a row of tab views in step, so that one index names both. Adding
 * appends to dataSource_ and to the subviews and then lays the row out; removing takes the first
 * match out of both but leaves layout and marks to a later resetLayout. A tap on a tab comes back
 * through tabSelected, which marks it and reports its index, while a close is only passed on.
 * Selection is kept as a position in currentIndex_, not as a document.
 */
#include "live/board/OVFileSelecterView.h"

#include "platform/ui/Constraints.h"

#include <algorithm>

using platform::ConstraintMaker;
using platform::LayoutAttribute;

namespace {

bool sameDocument(const OVFileSelecterView::Entry& entry, const OVHtmlPptModel& model) {
    auto record = std::get_if<OVHtmlPptModel>(&entry);
    return record != nullptr && record->ID == model.ID;
}

bool sameStream(const OVFileSelecterView::Entry& entry, const std::shared_ptr<OrviStatus>& status) {
    auto held = std::get_if<std::shared_ptr<OrviStatus>>(&entry);
    // Null on either side matches nothing, so looking up a null status gives kNotFound.
    return held != nullptr && *held && status && (*held)->status_id == status->status_id;
}

}  // namespace

std::shared_ptr<OVFileSelecterView> OVFileSelecterView::initWithFrame(platform::Rect frame) {
    return std::make_shared<OVFileSelecterView>(frame);
}

// Picks the tabs out of the subviews, keeping their order. The result is a separate list, so
// callers can remove tabs from the bar while looping over it.
std::vector<std::shared_ptr<OVFileSelecterSubView>> OVFileSelecterView::tabs() const {
    std::vector<std::shared_ptr<OVFileSelecterSubView>> out;
    for (const auto& view : subviews()) {
        if (auto tab = std::dynamic_pointer_cast<OVFileSelecterSubView>(view)) out.push_back(tab);
    }
    return out;
}

// Makes only the view; the caller has to put the entry in dataSource_ too, or the indexes drift
// apart.
void OVFileSelecterView::addTab(const Entry& entry) {
    auto tab = OVFileSelecterSubView::initWithFrame();
    tab->setIsSelect(false);
    if (auto record = std::get_if<OVHtmlPptModel>(&entry)) {
        tab->setModel(*record);
    } else {
        tab->setStatus(std::get<std::shared_ptr<OrviStatus>>(entry));
    }
    std::weak_ptr<platform::View> weak = weak_from_this();
    // The tab's flag is ignored, so a tap on the selected tab is reported again.
    tab->didSelect = [weak](bool, OVFileSelecterSubView& selected) {
        if (auto self = std::static_pointer_cast<OVFileSelecterView>(weak.lock()))
            self->tabSelected(selected);
    };
    tab->didClose = [weak](OVFileSelecterSubView&, const std::optional<OVHtmlPptModel>& model,
                           const std::shared_ptr<OrviStatus>& status) {
        auto self = std::static_pointer_cast<OVFileSelecterView>(weak.lock());
        if (self && self->closeFileBlock) self->closeFileBlock(model, status);
    };
    addSubview(tab);
}

void OVFileSelecterView::addFileLabel(const OVHtmlPptModel& model) {
    dataSource_.emplace_back(model);
    addTab(dataSource_.back());
    resetLayout();
}

void OVFileSelecterView::addFileLabelWithStatus(const std::shared_ptr<OrviStatus>& status) {
    if (!status) return;
    dataSource_.emplace_back(status);
    addTab(dataSource_.back());
    resetLayout();
}

void OVFileSelecterView::tabSelected(OVFileSelecterSubView& tab) {
    const auto& views = subviews();
    auto found = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.get() == &tab; });
    if (found == views.end()) return;
    // Counted over the subviews, so it matches dataSource_ only while the bar holds nothing but
    // tabs.
    const int64_t index = found - views.begin();
    setSelectIndex(index);
    if (selectFileBlock) selectFileBlock(index, tab.model(), tab.status());
}

void OVFileSelecterView::removeTab(const std::function<bool(const OVFileSelecterSubView&)>& matches) {
    for (const auto& tab : tabs()) {
        if (matches(*tab)) {
            tab->removeFromSuperview();
            return;
        }
    }
}

void OVFileSelecterView::removeFileLabel(const OVHtmlPptModel& model) {
    auto found = std::find_if(dataSource_.begin(), dataSource_.end(),
                              [&](const Entry& e) { return sameDocument(e, model); });
    if (found != dataSource_.end()) dataSource_.erase(found);
    removeTab([&](const OVFileSelecterSubView& tab) { return tab.model() && tab.model()->ID == model.ID; });
}

void OVFileSelecterView::removeFileLabelWithStatus(const std::shared_ptr<OrviStatus>& status) {
    if (!status) return;
    auto found = std::find_if(dataSource_.begin(), dataSource_.end(),
                              [&](const Entry& e) { return sameStream(e, status); });
    if (found != dataSource_.end()) dataSource_.erase(found);
    removeTab([&](const OVFileSelecterSubView& tab) {
        return tab.status() && tab.status()->status_id == status->status_id;
    });
}

void OVFileSelecterView::addFileArrLabel(const std::vector<Entry>& entries) {
    for (const auto& tab : tabs()) tab->removeFromSuperview();
    // The entries passed in must not be the bar's own dataSource(), which is emptied here before
    // they are read.
    dataSource_.clear();
    for (const auto& entry : entries) {
        auto status = std::get_if<std::shared_ptr<OrviStatus>>(&entry);
        // Skipped for both lists, which keeps them aligned: given a document, a null status and a
        // stream, the stream gets index 1.
        if (status != nullptr && !*status) continue;
        dataSource_.push_back(entry);
        addTab(entry);
    }
    resetLayout();
}

void OVFileSelecterView::resetLayout() {
    auto all = tabs();
    if (!all.empty()) {
        // A bar 300 wide gives two tabs 120 each, the cap, and five tabs 60 each. The width is a
        // fixed number taken from the present bounds, so a resized bar needs another call.
        const double width = std::min(bounds().size.width / static_cast<double>(all.size()), kMaxTabWidth);
        const platform::View* previous = nullptr;
        for (const auto& tab : all) {
            tab->remakeConstraints([&](ConstraintMaker& make) {
                make.top().height().equalTo(*this);
                make.width().equalTo(width);
                if (previous != nullptr) {
                    make.left().equalTo(*previous, LayoutAttribute::Right);
                } else {
                    make.left().equalTo(*this);
                }
            });
            previous = tab.get();
        }
        layoutIfNeeded();
    }
    // Marks by position again: with tabs A, B, C and index 1, removing A makes this mark C.
    setSelectIndex(currentIndex_);
}

void OVFileSelecterView::setSelectIndex(int64_t index) {
    currentIndex_ = index;
    int64_t position = 0;
    // An index outside the row, such as kNotFound, equals no position and leaves no tab marked.
    for (const auto& tab : tabs()) tab->setIsSelect(position++ == currentIndex_);
}

int64_t OVFileSelecterView::getPPTIndex(const OVHtmlPptModel& model) const {
    for (std::size_t i = 0; i < dataSource_.size(); ++i) {
        if (sameDocument(dataSource_[i], model)) return static_cast<int64_t>(i);
    }
    return kNotFound;
}

int64_t OVFileSelecterView::getStatusIndex(const std::shared_ptr<OrviStatus>& status) const {
    for (std::size_t i = 0; i < dataSource_.size(); ++i) {
        if (sameStream(dataSource_[i], status)) return static_cast<int64_t>(i);
    }
    return kNotFound;
}

void OVFileSelecterView::setSelectPPT(const OVHtmlPptModel& model) {
    // An unknown document stores kNotFound, so no tab is marked, even after later layouts, until
    // an index in range is set.
    setSelectIndex(getPPTIndex(model));
}

void OVFileSelecterView::setSelectStatus(const std::shared_ptr<OrviStatus>& status) {
    setSelectIndex(getStatusIndex(status));
}
