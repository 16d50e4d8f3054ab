// The tab bar of open documents and streams: one OVFileSelecterSubView per entry of `dataSource`,
// in the same order, each min(width / n, 120) points wide and as high as the bar, from its left
// edge. Tapping a tab selects it and reports (index, record, status); a tab's close button reports
// (record, status) and leaves the tab: the owner removes it with removeFileLabel…, and a later
// resetLayout closes the gap. The selected index survives relayouts.
//
//   auto bar = OVFileSelecterView::initWithFrame({0, 0, 300, 24});
//   bar->addFileLabel(record);
//   bar->selectFileBlock = [](int64_t index, auto& record, auto& status) { … };
#pragma once

#include "live/board/OVFileSelecterSubView.h"
#include "live/board/OVHtmlPptModel.h"
#include "media/OrviStatus.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class OVFileSelecterView : public platform::View {
public:
    using Entry = std::variant<OVHtmlPptModel, std::shared_ptr<OrviStatus>>;
    using CloseBlock = std::function<void(const std::optional<OVHtmlPptModel>& model,
                                          const std::shared_ptr<OrviStatus>& status)>;
    using SelectBlock = std::function<void(int64_t index, const std::optional<OVHtmlPptModel>& model,
                                           const std::shared_ptr<OrviStatus>& status)>;
    static constexpr int64_t kNotFound = -1;
    static constexpr double kMaxTabWidth = 120;

    static std::shared_ptr<OVFileSelecterView> initWithFrame(platform::Rect frame = {});
    explicit OVFileSelecterView(platform::Rect frame = {}) : platform::View(frame) {}
    std::string className() const override { return "OVFileSelecterView"; }

    const std::vector<Entry>& dataSource() const { return dataSource_; }
    int64_t currentIndex() const { return currentIndex_; }
    CloseBlock closeFileBlock;
    SelectBlock selectFileBlock;

    void addFileLabel(const OVHtmlPptModel& model);
    void addFileLabelWithStatus(const std::shared_ptr<OrviStatus>& status);
    // The first entry and the first tab with the record's ID (or the status's status_id) go.
    void removeFileLabel(const OVHtmlPptModel& model);
    void removeFileLabelWithStatus(const std::shared_ptr<OrviStatus>& status);
    // Replaces every tab with one per entry.
    void addFileArrLabel(const std::vector<Entry>& entries);

    void resetLayout();
    void setSelectIndex(int64_t index);
    // The entry's index in dataSource (by ID / status_id), or kNotFound.
    int64_t getPPTIndex(const OVHtmlPptModel& model) const;
    int64_t getStatusIndex(const std::shared_ptr<OrviStatus>& status) const;
    void setSelectPPT(const OVHtmlPptModel& model);
    void setSelectStatus(const std::shared_ptr<OrviStatus>& status);

private:
    std::vector<std::shared_ptr<OVFileSelecterSubView>> tabs() const;
    void addTab(const Entry& entry);
    void tabSelected(OVFileSelecterSubView& tab);
    void removeTab(const std::function<bool(const OVFileSelecterSubView&)>& matches);

    std::vector<Entry> dataSource_;
    int64_t currentIndex_ = 0;
};
