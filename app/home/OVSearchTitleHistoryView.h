// What the search screen shows before a search: the user's history as tappable tags (with a
// button that clears it) and, in the full variant, the hot home pages as a ranked list under them.
//
//   auto history = std::make_shared<OVSearchTitleHistoryView>();   // reads the reduced variant now
//   history->historyBlock = [](const std::string& text) { ... };    // a tag or a hot row tapped
//   history->setHistorys({"b", "a"});                               // newest first
//   history->setHotData({"Teacher Li"});                            // shows the hot title and list
//
// In the reduced variant the tags sit on the view itself and the hot list never shows; in the
// full variant they sit in the hot table's header, whose height follows the tags. Main thread only.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A hot row: the rank badge and the page's name.
class OVHotSearchTableViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kIdentifier = "OVHotSearchTableViewCell";
    explicit OVHotSearchTableViewCell(const std::string& reuseIdentifier = kIdentifier);
    std::string className() const override { return "OVHotSearchTableViewCell"; }
    const std::shared_ptr<platform::Label>& numBL() const { return numBL_; }
    const std::shared_ptr<platform::Label>& contentLB() const { return contentLB_; }
    void layoutSubviews() override;

    // The badge colour of the row (from 0): the first three ranks have their own.
    static std::string rankColour(int64_t row);

private:
    std::shared_ptr<platform::Label> numBL_;
    std::shared_ptr<platform::Label> contentLB_;
};

class OVSearchTitleHistoryView : public platform::View,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
public:
    static constexpr double kTagHeight = 25;
    static constexpr double kEmptyHeaderHeight = 60;

    explicit OVSearchTitleHistoryView(platform::Rect frame = {});
    std::string className() const override { return "OVSearchTitleHistoryView"; }

    std::function<void(const std::string&)> historyBlock;

    const std::vector<std::string>& historys() const { return historys_; }
    void setHistorys(std::vector<std::string> texts);
    void setHotData(std::vector<std::string> names);
    const std::vector<std::string>& dataSource() const { return dataSource_; }

    bool isReduced() const { return reduced_; }
    const std::shared_ptr<OVButton>& deleteBtn() const { return deleteBtn_; }
    const std::shared_ptr<platform::Label>& historyTitle() const { return historyTitle_; }
    const std::shared_ptr<platform::Label>& hotSearchTitle() const { return hotSearchTitle_; }
    const std::shared_ptr<platform::TableView>& hotTableView() const { return hotTableView_; }
    const std::shared_ptr<platform::View>& tableHeaderView() const { return tableHeaderView_; }
    const std::vector<std::shared_ptr<platform::Label>>& tagsArr() const { return tagsArr_; }

    // A label's width for the text in the font, plus 10.
    static double getWidthWithTitle(const std::string& text, const platform::Font& font);

    void layoutSubviews() override;
    void tagDidCLick(const std::string& text);

    int64_t numberOfRows(platform::TableView&, int64_t) override { return int64_t(dataSource_.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
    void didSelectRow(platform::TableView&, platform::IndexPath) override;
    void scrollViewDidScroll(platform::ScrollView&) override;

private:
    void tagsViewWithTag();

    bool reduced_ = false;
    std::vector<std::string> historys_;
    std::vector<std::string> dataSource_;
    std::shared_ptr<OVButton> deleteBtn_;
    std::shared_ptr<platform::View> tableHeaderView_;
    std::shared_ptr<platform::Label> historyTitle_;
    std::vector<std::shared_ptr<platform::Label>> tagsArr_;
    std::shared_ptr<platform::Label> hotSearchTitle_;
    std::shared_ptr<platform::TableView> hotTableView_;
};
