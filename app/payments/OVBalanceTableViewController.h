// The balance history "余额明细": the signed-in user's coin movements, 20 a page, pull down for the
// first page and up for the next. A page of fewer than 20 rows is the last. A page that failed is
// asked for again by the next pull (its number is not skipped). Empty: "缺省页" and
// "暂无余额明细哦", or without a network "ic_error_page", its text and "重新加载".
#pragma once

#include "app/common/OVTableViewController.h"
#include "app/common/SessionOffListener.h"
#include "app/payments/OVPayDetailModel.h"
#include "platform/json/Json.h"

#include <memory>
#include <optional>
#include <vector>

class OVBalanceTableViewController : public OVTableViewController {
public:
    static constexpr int64_t kPageSize = 20;
    static constexpr double kRowHeight = 70;

    std::string className() const override { return "OVBalanceTableViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void headerWithRefresh() override;
    void footerWithRefresh() override;
    std::vector<OVPayDetailModel> records() const { return listRecords<OVPayDetailModel>(dataSource); }

    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return kRowHeight; }

    std::shared_ptr<platform::Image> imageForEmptyDataSet(platform::ScrollView&) override;
    std::optional<platform::AttributedString> descriptionForEmptyDataSet(platform::ScrollView&) override;
    std::shared_ptr<platform::Image> buttonImageForEmptyDataSet(platform::ScrollView&,
                                                                unsigned state) override;
    std::optional<platform::Color> backgroundColorForEmptyDataSet(platform::ScrollView&) override;
    void emptyDataSetDidTapButton(platform::ScrollView&, platform::Button&) override { headerWithRefresh(); }

private:
    std::weak_ptr<OVBalanceTableViewController> weakBalance();
    // Sends page `page`; `first` replaces the rows.
    void load(int64_t page, bool first);
    void endRefreshing(bool first);
    void settleFooter(size_t pageRows);

    SessionOffListener listener_;
};
