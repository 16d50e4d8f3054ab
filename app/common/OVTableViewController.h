// The base of the app's list screens: a table (or, when the subclass asks before the view loads,
// a collection view) with a pull-down refresh header and an optional load-more footer, the empty
// page shown while the list has no rows, a loading spinner, and an edit mode for picking rows to
// delete (entered by a long press, shown as a tool bar over the navigation bar, closed by its
// cancel; its delete asks through a sheet whose choice reaches `clickAction`).
//
//   class Classes : public OVTableViewController {
//       void viewDidLoad() override {
//           setHasFooter(true);
//           OVTableViewController::viewDidLoad();
//           tableView()->registerCell("room", [] { return std::make_shared<RoomCell>(); });
//           tableView()->setHidden(false);              // the list shows once its cells are set
//           tableView()->refreshHeader()->beginRefreshing();
//       }
//       void headerWithRefresh() override { currentPage = 1; load(); }
//       std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath)
//       override;
//   };
//   dataSource.push_back(makeListRow(room));           // rows are records the edit mode can pick
//
// The list and the footer start hidden; the subclass shows them. Main thread only.
#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/EmptyDataSet.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/ArcProgressView.h"
#include "ui/controls/OVNavToolBarView.h"
#include "ui/popups/ChoiceActionSheet.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A row of a list: a record the edit mode can pick (`isSelect`).
class OVListRow {
public:
    virtual ~OVListRow() = default;
    virtual bool isSelect() const = 0;
    virtual void setIsSelect(bool on) = 0;
};

// A record as a row; a record with its own `bool isSelect` keeps the pick there.
template <class T>
class OVListRecord : public OVListRow {
public:
    explicit OVListRecord(T r) : record(std::move(r)) {}
    T record;
    bool isSelect() const override {
        if constexpr (requires {
                          { record.isSelect } -> std::convertible_to<bool>;
                      })
            return record.isSelect;
        else
            return picked_;
    }
    void setIsSelect(bool on) override {
        if constexpr (requires { record.isSelect = on; })
            record.isSelect = on;
        else
            picked_ = on;
    }

private:
    bool picked_ = false;
};

template <class T>
std::shared_ptr<OVListRecord<T>> makeListRow(T record) {
    return std::make_shared<OVListRecord<T>>(std::move(record));
}
// The record of a row made by makeListRow<T>, or nothing.
template <class T>
T* listRecord(const std::shared_ptr<OVListRow>& row) {
    auto* r = dynamic_cast<OVListRecord<T>*>(row.get());
    return r ? &r->record : nullptr;
}
// The records of the rows made by makeListRow<T>, in order.
template <class T>
std::vector<T> listRecords(const std::vector<std::shared_ptr<OVListRow>>& rows) {
    std::vector<T> out;
    for (const auto& row : rows)
        if (auto* record = listRecord<T>(row)) out.push_back(*record);
    return out;
}

class OVTableViewController : public platform::ViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public platform::CollectionViewDataSource,
                              public platform::CollectionViewDelegate,
                              public platform::EmptyDataSetSource,
                              public platform::EmptyDataSetDelegate,
                              public ChoiceActionSheetDelegate {
public:
    using Row = std::shared_ptr<OVListRow>;
    static constexpr double kToolBarHeight = 44;
    static constexpr double kToolBarSeconds = 0.3;

    OVTableViewController() = default;
    ~OVTableViewController() override;
    std::string className() const override { return "OVTableViewController"; }

    // Read once, when the base builds its views (set them before calling viewDidLoad).
    bool useCollectView() const { return useCollectView_; }
    void setUseCollectView(bool on) { useCollectView_ = on; }
    bool hasFooter() const { return hasFooter_; }
    void setHasFooter(bool on) { hasFooter_ = on; }
    // The page number of the next paged request; the base never changes it.
    int64_t currentPage = 0;

    std::vector<Row> dataSource;
    // The rows picked in edit mode, in the order they were picked.
    std::vector<Row> selectItems;
    bool isTableViewEditing = false;
    // Told YES when the edit mode starts and NO when it is cancelled.
    std::function<void(bool)> longPressBlock;

    std::shared_ptr<platform::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<platform::CollectionView> collectionView() const { return collectionView_.lock(); }
    std::shared_ptr<platform::CollectionViewFlowLayout> layout() const { return layout_.lock(); }
    // The loading spinner: made here (40 × 40, cd3131, centred 49 points above the view's centre)
    // and kept; a subclass places it when it shows a load.
    const std::shared_ptr<ArcProgressView>& progress() const { return progress_; }
    std::shared_ptr<OVNavToolBarView> toolBarView() const { return toolBarView_.lock(); }
    std::shared_ptr<platform::Button> allBtnWeak() const { return allBtnWeak_.lock(); }
    // The edit mode's recognisers when a subclass attaches them (removed when this goes).
    std::weak_ptr<platform::LongPressGestureRecognizer> longPressGesture;
    std::weak_ptr<platform::LongPressGestureRecognizer> collectionViewLongPressGesture;

    void viewDidLoad() override;
    void setTable();
    void setCollection();

    // ---- What subclasses override -------------------------------------------------------------
    virtual void headerWithRefresh() {}
    virtual void footerWithRefresh() {}
    // The delete sheet's choice (0: "删除").
    void clickAction(ChoiceActionSheet& sheet, size_t index) override {
        (void)sheet;
        (void)index;
    }

    // ---- Operations ---------------------------------------------------------------------------
    // Starts the current list's refresh header as a pull would.
    void refeshData();
    // Enters the edit mode when the press has just begun and the mode is off.
    void handleLongPress(platform::GestureRecognizer& recognizer);
    void showToolBarToSuperVCNav();
    void hiddenToolBar();
    // The controller of the nearest view above this controller's view that is a controller's view.
    std::shared_ptr<platform::ViewController> superViewController();
    void selectAll();
    void cancelSelectAll();
    void resetUIAndSelectItems();
    void askDelete();
    // Reloads whichever list this controller shows.
    void reloadList();

    // ---- Lists ------------------------------------------------------------------------------
    int64_t numberOfSections(platform::TableView&) override { return 1; }
    int64_t numberOfRows(platform::TableView&, int64_t) override { return int64_t(dataSource.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override {
        return nullptr;
    }
    int64_t numberOfSections(platform::CollectionView&) override { return 1; }
    int64_t numberOfItems(platform::CollectionView&, int64_t) override { return int64_t(dataSource.size()); }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&,
                                                              platform::IndexPath) override {
        return nullptr;
    }
    void didSelectItem(platform::CollectionView&, platform::IndexPath) override {}

    // ---- The empty page -----------------------------------------------------------------------
    // With a network: "您还没加入房间，搜索房间试试" and no picture; without: "ic_error_page" and
    // "请检查网络连接"; 15 points, AAABB3, centred, on EFEFF6; touches and scrolling allowed.
    std::shared_ptr<platform::Image> imageForEmptyDataSet(platform::ScrollView&) override;
    std::optional<platform::AttributedString> descriptionForEmptyDataSet(platform::ScrollView&) override;
    std::optional<platform::Color> backgroundColorForEmptyDataSet(platform::ScrollView&) override;
    double spaceHeightForEmptyDataSet(platform::ScrollView&) override { return 0; }
    bool emptyDataSetShouldAllowTouch(platform::ScrollView&) override { return true; }
    bool emptyDataSetShouldAllowScroll(platform::ScrollView&) override { return true; }

private:
    std::weak_ptr<OVTableViewController> weakSelf();

    bool useCollectView_ = false;
    bool hasFooter_ = false;
    std::weak_ptr<platform::TableView> tableView_;
    std::weak_ptr<platform::CollectionView> collectionView_;
    std::weak_ptr<platform::CollectionViewFlowLayout> layout_;
    std::shared_ptr<ArcProgressView> progress_;
    std::weak_ptr<OVNavToolBarView> toolBarView_;
    std::weak_ptr<platform::Button> allBtnWeak_;
};
