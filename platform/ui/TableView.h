// A table view: sections of rows in a scroll view, cells made by the data source and reused.
//
//   class Courses : public platform::TableViewDataSource, public platform::TableViewDelegate {
//       int64_t numberOfRows(platform::TableView&, int64_t) override { return items.size(); }
//       std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& t, platform::IndexPath ip)
//       override {
//           auto cell = t.dequeueReusableCell("course");   // a cell that scrolled away, or nothing
//           if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Subtitle,
//           "course"); cell->textLabel()->setText(items[ip.row].name); return cell;
//       }
//       void didSelectRow(platform::TableView&, platform::IndexPath ip) override { open(items[ip.row]); }
//   };
//
// Only the rows inside the bounds have cells (made at layoutIfNeeded); heights are asked for every
// row at each reload. Insert/delete calls are checked against the data source's new counts: an
// update that does not add up is logged, refused (false) and the table reloads what the data
// source now says instead of showing a wrong table.
#pragma once

#include "platform/ui/CellRecycler.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListUpdate.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    static std::shared_ptr<TableViewCell> create(TableViewCellStyle style = TableViewCellStyle::Default,
                                                 std::string reuseIdentifier = {}) {
        return std::make_shared<TableViewCell>(style, std::move(reuseIdentifier));
    }
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           std::string reuseIdentifier = {});
    std::string className() const override { return "TableViewCell"; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Subviews go into the content view.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView;
    TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false) {
        (void)animated;
        selected_ = selected;
    }
    // Called before a reused cell is handed out again.
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_, detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    bool selected_ = false;
};

// A section header or footer that a table reuses: subviews go into the content view, which fills it.
// Registered with a table by identifier and dequeued by it (dequeueReusableHeaderFooterView).
class TableViewHeaderFooterView : public View {
public:
    explicit TableViewHeaderFooterView(std::string reuseIdentifier = {});
    std::string className() const override { return "TableViewHeaderFooterView"; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Called before a view that left its section is handed out again.
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

private:
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
};

class TableView;

// A row action of editActionsForRow (shown when a row is swiped).
struct TableViewRowAction {
    enum class Style { Default, Destructive, Normal };
    Style style = Style::Default;
    std::string title;
    std::optional<Color> backgroundColor;
    std::function<void(TableViewRowAction&, IndexPath)> handler;
};

// A swipe action of trailingSwipeActions; the handler calls `done(true)` when it acted.
struct ContextualAction {
    enum class Style { Normal, Destructive };
    Style style = Style::Normal;
    std::string title;
    std::optional<Color> backgroundColor;
    std::shared_ptr<Image> image;
    std::function<void(ContextualAction&, View& source, std::function<void(bool)> done)> handler;
};

struct SwipeActionsConfiguration {
    std::vector<std::shared_ptr<ContextualAction>> actions;
    bool performsFirstActionWithFullSwipe = true;
};

// Not owned; forgotten when destroyed.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int64_t numberOfSections(TableView&) { return 1; }
    virtual int64_t numberOfRows(TableView&, int64_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
    virtual std::optional<std::string> titleForHeader(TableView&, int64_t) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int64_t) { return std::nullopt; }
    virtual bool canEditRow(TableView&, IndexPath) { return true; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}

private:
    friend class TableView;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

// Heights: a negative answer (the default) means "the table's own value".
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual double heightForRow(TableView&, IndexPath) { return -1; }
    virtual double heightForHeader(TableView&, int64_t) { return -1; }
    virtual double heightForFooter(TableView&, int64_t) { return -1; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int64_t) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int64_t) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    // Nothing refuses the selection.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath ip) { return ip; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual void didDeselectRow(TableView&, IndexPath) {}
    virtual std::vector<TableViewRowAction> editActionsForRow(TableView&, IndexPath) { return {}; }
    virtual std::optional<SwipeActionsConfiguration> trailingSwipeActions(TableView&, IndexPath) {
        return std::nullopt;
    }
    virtual TableViewCellEditingStyle editingStyleForRow(TableView&, IndexPath) {
        return TableViewCellEditingStyle::Delete;
    }

private:
    friend class TableView;
    std::shared_ptr<char> tableLife_ = std::make_shared<char>();
};

class TableView : public ScrollView {
public:
    static std::shared_ptr<TableView> create(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain) {
        return std::make_shared<TableView>(frame, style);
    }
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;
    std::string className() const override { return "TableView"; }
    TableViewStyle style() const { return style_; }

    void setDataSource(TableViewDataSource* d);
    TableViewDataSource* dataSource() const;
    void setDelegate(TableViewDelegate* d);
    TableViewDelegate* tableDelegate() const;

    double rowHeight = 44;
    double sectionHeaderHeight = 28;
    double sectionFooterHeight = 28;
    double estimatedRowHeight = 0;
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    std::optional<Color> separatorColor;
    bool separatorStyleNone = false;
    void setTableHeaderView(std::shared_ptr<View> v);
    void setTableFooterView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableHeaderView() const { return headerView_; }
    const std::shared_ptr<View>& tableFooterView() const { return footerView_; }
    // A view shown over the rows while the table has no row (the empty-state hook); it is given
    // the table's size and hidden while there are rows.
    void setEmptyView(std::shared_ptr<View> v) override;

    // Cells
    void registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory);
    // A cell of that identifier that left the screen (prepared for reuse), else one from the
    // registered factory, else nothing.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);
    // Section headers and footers: a factory per identifier (the view's class), and a view of that
    // identifier that a reload took out of its section (prepared for reuse), else a new one from
    // the factory, else nothing.
    void registerHeaderFooter(
        const std::string& identifier,
        std::function<std::shared_ptr<TableViewHeaderFooterView>(const std::string&)> factory);
    template <class T>
    void registerHeaderFooterClass(const std::string& identifier) {
        registerHeaderFooter(identifier, [](const std::string& id) { return std::make_shared<T>(id); });
    }
    std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterView(const std::string& identifier);
    // The visible cell of a row (after layout), or nothing.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath ip) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point contentPoint) const;

    // Counts as last loaded (not asked again).
    int64_t numberOfSections() const { return int64_t(sections_.size()); }
    int64_t numberOfRows(int64_t section) const;
    int64_t totalRows() const;
    Rect rectForRow(IndexPath ip) const;
    Rect rectForHeader(int64_t section) const;
    Rect rectForFooter(int64_t section) const;
    // The header/footer views the delegate gave (or a title label), after reloadData.
    std::shared_ptr<View> headerView(int64_t section) const;
    std::shared_ptr<View> footerView(int64_t section) const;

    // Reloading asks the data source again and clears the selection.
    void reloadData();
    void reloadRows(const std::vector<IndexPath>& rows,
                    TableViewRowAnimation a = TableViewRowAnimation::None);
    void reloadSections(const std::vector<int64_t>& sections,
                        TableViewRowAnimation a = TableViewRowAnimation::None);
    // Updates: checked against the data source when applied (at once, or at endUpdates).
    bool insertRows(const std::vector<IndexPath>& rows,
                    TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    bool deleteRows(const std::vector<IndexPath>& rows,
                    TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    bool insertSections(const std::vector<int64_t>& sections,
                        TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    bool deleteSections(const std::vector<int64_t>& sections,
                        TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void beginUpdates();
    bool endUpdates();

    // Selection (the program's: no delegate calls).
    void selectRow(IndexPath ip, bool animated,
                   TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRow(IndexPath ip, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    const std::vector<IndexPath>& indexPathsForSelectedRows() const { return selected_; }
    void scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated);

    // ---- Test entry points (what the user's touch does) ------------------------------------
    // A tap on a row: willSelect, select (deselecting the others unless multiple), didSelect.
    bool tapRow(IndexPath ip);
    // A finger lifted on the row it went down on, having moved less than 10 points and not
    // cancelled by a scroll, taps that row (as tapRow). Touches also pass on to the superview.
    void touchesBegan(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;
    // The titles of the actions a left swipe shows (swipe actions first, else edit actions).
    std::vector<std::string> swipeActionTitles(IndexPath ip);
    // Taps the swipe/edit action at `index`; false when there is none or the row cannot edit.
    bool tapSwipeAction(IndexPath ip, size_t index);

    void layoutSubviews() override;

private:
    std::optional<IndexPath> touchRow_;
    Point touchStart_;
    struct Section {
        int64_t rows = 0;
        std::vector<double> heights;  // of each row
        std::vector<double> rowTops;  // content y of each row, plus the end
        double top = 0, headerHeight = 0, footerHeight = 0;
        std::shared_ptr<View> header, footer;
    };
    bool valid(IndexPath ip) const;
    void loadCounts();
    void computeGeometry();
    void placeCells();
    bool endUpdatesNow();
    // Why the pending update does not match the data source's new counts ("" when it does).
    std::string check(const ListUpdate& u);
    std::shared_ptr<View> makeTitleView(const std::optional<std::string>& title) const;

    TableViewStyle style_;
    TableViewDataSource* dataSource_ = nullptr;
    std::weak_ptr<char> dataSourceLife_;
    TableViewDelegate* tableDelegate_ = nullptr;
    std::weak_ptr<char> tableDelegateLife_;
    std::vector<Section> sections_;
    bool loaded_ = false;
    CellRecycler<TableViewCell> cells_;
    std::map<std::string, std::function<std::shared_ptr<TableViewCell>()>> factories_;
    ReusePool<TableViewHeaderFooterView> headerFooterPool_;
    std::map<std::string, std::function<std::shared_ptr<TableViewHeaderFooterView>(const std::string&)>>
        headerFooterFactories_;
    std::vector<IndexPath> selected_;
    std::shared_ptr<View> headerView_, footerView_;
    int updateDepth_ = 0;
    ListUpdate pending_;
};

}  // namespace platform
