// The chat panel: a table of chat rows under a fixed notice row, and the one-line button that opens
// the chat input bar (its action is the room controller's). Rows are appended with addChat; each
// append reloads the table in a later turn of the main queue and, from the second row on, scrolls
// the last row to the bottom. With isTouch off the panel lets every touch through to the view
// below, and its table hands touches to its web view.
#pragma once

#include "live/tools/OVChatModel.h"
#include "live/tools/OVWKWebView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OVRespondTableViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "OVRespondTableViewCell";
    // The widest a message line gets, and what a row adds to its text's height.
    static constexpr double kTextWidth = 190;
    static constexpr double kRowExtra = 38;

    OVRespondTableViewCell();
    std::string className() const override { return "OVRespondTableViewCell"; }

    // Shows the row. A system row is styled at once; the others when the user manager says whether
    // the sender is the own user (a later turn); an answer for a row the cell no longer shows is
    // dropped.
    void setModel(const OVChatModel& model);
    const OVChatModel& model() const { return model_; }
    int64_t messageType() const { return messageType_; }
    double cellH() const { return cellH_; }

    // The height a row needs: its message measured in the 10-point system font at most 190 wide,
    // plus 38.
    static double heightFor(const OVChatModel& model);
    // The text's height (heightBound the largest finite float) or width inside the bounds.
    static float autoCalculateWidthOrHeight(float heightBound, float widthBound, float fontSize,
                                            const std::string& content);

    std::shared_ptr<platform::Label> username;
    std::shared_ptr<platform::Label> content;
    std::shared_ptr<platform::View> grayView;

private:
    void creatLayout();
    void applyOwner(bool own);
    static std::string messageText(const OVChatModel& model);

    OVChatModel model_;
    int64_t messageType_ = OVChatModel::kOwn;
    double cellH_ = 0;
    uint64_t generation_ = 0;  // the row shown; a late answer for an older one is dropped
};

class OVRespondTableView : public platform::TableView {
public:
    using platform::TableView::TableView;
    std::string className() const override { return "OVRespondTableView"; }
    bool isTouch = true;
    std::weak_ptr<OVWKWebView> webView;
    std::shared_ptr<platform::View> hitTest(platform::Point p) override;
};

class OVRespondView : public platform::View,
                      public platform::TableViewDataSource,
                      public platform::TableViewDelegate {
public:
    static constexpr const char* kNotice = "系统消息：请文明上网，杜绝低俗色情广告";
    static constexpr const char* kInputTitle = "说点什么吧...";

    explicit OVRespondView(platform::Rect frame = {});
    static std::shared_ptr<OVRespondView> create(platform::Rect frame = {}) {
        return std::make_shared<OVRespondView>(frame);
    }
    std::string className() const override { return "OVRespondView"; }

    // Appends the row now; reloads (and scrolls) in a later turn.
    void addChat(OVChatModel row);
    const std::vector<OVChatModel>& dataSource() const { return dataSource_; }

    bool isTouch() const { return isTouch_; }
    void setIsTouch(bool on);

    const std::shared_ptr<OVRespondTableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::Button>& textFileBtn() const { return textFileBtn_; }
    const std::shared_ptr<platform::ImageView>& bgView() const { return bgView_; }

    std::shared_ptr<platform::View> hitTest(platform::Point p) override;

    int64_t numberOfRows(platform::TableView&, int64_t) override { return int64_t(dataSource_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath ip) override;

private:
    void refresh();

    std::vector<OVChatModel> dataSource_;
    std::vector<double> heights_;  // measured once per row, at append
    bool isTouch_ = true;
    int64_t pendingRefreshes_ = 0;
    std::shared_ptr<OVRespondTableView> tableView_;
    std::shared_ptr<platform::Button> textFileBtn_;
    std::shared_ptr<platform::ImageView> bgView_;
};
