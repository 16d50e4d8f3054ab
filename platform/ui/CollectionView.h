// A collection view with a flow layout: sections of items placed in lines (rows when scrolling
// vertically, columns when scrolling horizontally), optional section headers and footers, cells
// made by the data source and reused.
//
//   auto layout = platform::CollectionViewFlowLayout::create();
//   layout->scrollDirection = platform::CollectionViewScrollDirection::Horizontal;
//   layout->itemSize = {140, 204};
//   layout->minimumLineSpacing = 10;
//   auto strip = platform::CollectionView::create({0, 0, 375, 224}, layout);
//   strip->registerCell("photo", [] { return std::make_shared<PhotoCell>(); });
//   strip->setDataSource(this);   // numberOfItems, cellForItem (dequeueReusableCell("photo", ip))
//   strip->setDelegate(this);     // didSelectItem, and the flow layout's per-section answers
//
// Flow layout: within a section, after its header and its top inset, items fill a line in order
// while they fit between the section's insets, separated at least by the inter-item spacing;
// a line's items are spread so that the first and the last touch the insets (a line of one item
// is centred) and are centred across the line, whose thickness is its largest item's; lines are
// minimumLineSpacing apart. Then the bottom inset and the footer. A section without items takes
// only its header and footer. Sizes, insets and spacings come from the delegate when it answers,
// else from the layout.
//
// Only the items inside the bounds have cells (made at layoutIfNeeded). Updates (insert/delete
// of items and sections, alone or in performBatchUpdates) are checked against the data source's
// new counts: an update that does not add up is logged, refused (false) and the view reloads
// what the data source now says, like the table view.
#pragma once

#include "platform/ui/CellRecycler.h"
#include "platform/ui/ListUpdate.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class CollectionView;

enum class CollectionViewScrollDirection { Vertical, Horizontal };
enum class CollectionViewScrollPosition {
    None,
    Top,
    CenteredVertically,
    Bottom,
    Left,
    CenteredHorizontally,
    Right
};

inline constexpr const char* kCollectionElementKindSectionHeader = "CollectionElementKindSectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "CollectionElementKindSectionFooter";

// A reusable view: a cell, or a section header or footer.
class CollectionReusableView : public View {
public:
    explicit CollectionReusableView(Rect frame = {}) : View(frame) {}
    std::string className() const override { return "CollectionReusableView"; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called before a reused view is handed out again.
    virtual void prepareForReuse() {}

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
};

class CollectionViewCell : public CollectionReusableView {
public:
    explicit CollectionViewCell(Rect frame = {0, 0, 50, 50});
    std::string className() const override { return "CollectionViewCell"; }
    // Subviews go into the content view, which fills the cell.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Behind the content; the selected one replaces it while the cell is selected.
    void setBackgroundView(std::shared_ptr<View> v);
    void setSelectedBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    void layoutSubviews() override;

private:
    void showBackground();
    std::shared_ptr<View> contentView_, backgroundView_, selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

// The flow layout's settings; the collection view places its items by them.
class CollectionViewFlowLayout {
public:
    static std::shared_ptr<CollectionViewFlowLayout> create() {
        return std::make_shared<CollectionViewFlowLayout>();
    }
    CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    // Only the height counts when scrolling vertically, only the width horizontally; 0: none.
    Size headerReferenceSize;
    Size footerReferenceSize;
};

// Not owned; forgotten when destroyed.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int64_t numberOfSections(CollectionView&) { return 1; }
    virtual int64_t numberOfItems(CollectionView&, int64_t section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) = 0;
    // A section header or footer (kind kCollectionElementKindSectionHeader/Footer), asked only
    // when the layout gives it a size; nothing shows none.
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView&,
                                                                                const std::string& kind,
                                                                                IndexPath) {
        (void)kind;
        return nullptr;
    }

private:
    friend class CollectionView;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

// Selection callbacks and the flow layout's per-section answers (nothing: the layout's value).
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
    virtual void didSelectItem(CollectionView&, IndexPath) {}
    virtual void didDeselectItem(CollectionView&, IndexPath) {}
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) {}
    virtual std::optional<Size> sizeForItem(CollectionView&, CollectionViewFlowLayout&, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSection(CollectionView&, CollectionViewFlowLayout&, int64_t) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSection(CollectionView&, CollectionViewFlowLayout&,
                                                               int64_t) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSection(CollectionView&,
                                                                    CollectionViewFlowLayout&, int64_t) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForHeader(CollectionView&, CollectionViewFlowLayout&, int64_t) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForFooter(CollectionView&, CollectionViewFlowLayout&, int64_t) {
        return std::nullopt;
    }

private:
    friend class CollectionView;
    std::shared_ptr<char> collectionLife_ = std::make_shared<char>();
};

class CollectionView : public ScrollView {
public:
    static std::shared_ptr<CollectionView> create(
        Rect frame = {}, std::shared_ptr<CollectionViewFlowLayout> layout = nullptr) {
        return std::make_shared<CollectionView>(frame, std::move(layout));
    }
    // Without a layout, a default flow layout.
    explicit CollectionView(Rect frame = {}, std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);
    ~CollectionView() override;
    std::string className() const override { return "CollectionView"; }

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return layout_; }
    // A new layout (or settings changed on the current one) shows at the next reloadData/layout.
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);
    // Lays the items out again with the layout's current settings (no data source call).
    void invalidateLayout();

    void setDataSource(CollectionViewDataSource* d);
    CollectionViewDataSource* dataSource() const;
    void setDelegate(CollectionViewDelegate* d);
    CollectionViewDelegate* collectionDelegate() const;

    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    // Shown over the items while there is none.
    void setEmptyView(std::shared_ptr<View> v) override;

    // ---- Reuse ----------------------------------------------------------------------------
    void registerCell(const std::string& identifier,
                      std::function<std::shared_ptr<CollectionViewCell>()> factory);
    void registerSupplementaryView(const std::string& kind, const std::string& identifier,
                                   std::function<std::shared_ptr<CollectionReusableView>()> factory);
    // A cell of that identifier that left the screen (prepared for reuse), else a new one from the
    // registered factory; an unregistered identifier is logged and gets a plain cell.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, IndexPath ip);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                             const std::string& identifier,
                                                                             IndexPath ip);

    // ---- What is shown (after layout) -----------------------------------------------------
    int64_t numberOfSections() const { return int64_t(sections_.size()); }
    int64_t numberOfItems(int64_t section) const;
    int64_t totalItems() const;
    // The frame of an item or of a section's header/footer in content coordinates (empty when none).
    Rect frameForItem(IndexPath ip) const;
    Rect frameForSupplementaryElement(const std::string& kind, int64_t section) const;
    std::shared_ptr<CollectionViewCell> cellForItem(IndexPath ip) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point contentPoint) const;
    // The header or footer view of a section, when the data source gave one.
    std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind, int64_t section) const;

    // ---- Reloads and updates --------------------------------------------------------------
    // Asks the data source again and clears the selection.
    void reloadData();
    void reloadItems(const std::vector<IndexPath>& items);
    void reloadSections(const std::vector<int64_t>& sections);
    // Applied at once, or at the end of the enclosing performBatchUpdates.
    bool insertItems(const std::vector<IndexPath>& items);
    bool deleteItems(const std::vector<IndexPath>& items);
    bool insertSections(const std::vector<int64_t>& sections);
    bool deleteSections(const std::vector<int64_t>& sections);
    // Runs `updates` (which changes the data source and announces the changes), then checks and
    // applies them together; the completion receives the answer.
    bool performBatchUpdates(const std::function<void()>& updates,
                             const std::function<void(bool)>& completion = {});

    // ---- Selection and scrolling (the program's: no delegate calls) -----------------------
    void selectItem(IndexPath ip, bool animated,
                    CollectionViewScrollPosition position = CollectionViewScrollPosition::None);
    void deselectItem(IndexPath ip, bool animated);
    const std::vector<IndexPath>& indexPathsForSelectedItems() const { return selected_; }
    void scrollToItem(IndexPath ip, CollectionViewScrollPosition position, bool animated);

    // ---- Test entry point ------------------------------------------------------------------
    // A tap on an item: shouldSelect, then select (deselecting the others unless multiple;
    // a second tap deselects with multiple selection) and didSelect. False when refused.
    bool tapItem(IndexPath ip);

    void layoutSubviews() override;

private:
    struct Section {
        int64_t items = 0;
        // The layout's answers, asked at each reload (and invalidateLayout).
        std::vector<Size> sizes;
        EdgeInsets inset;
        double lineSpacing = 0, interitemSpacing = 0;
        Size headerSize, footerSize;
        // Placed for the current bounds.
        std::vector<Rect> frames;     // of each item
        Rect header, footer, extent;  // extent: everything the section covers
        std::shared_ptr<CollectionReusableView> headerView, footerView;
    };
    bool valid(IndexPath ip) const;
    void loadCounts();
    void loadMetrics();
    void computeGeometry();
    void placeCells();
    bool applyPending();
    std::string check(const ListUpdate& u);
    std::shared_ptr<CollectionReusableView> makeSupplementary(const std::string& kind, int64_t section,
                                                              Size size);
    void discardSupplementaries();

    std::shared_ptr<CollectionViewFlowLayout> layout_;
    CollectionViewDataSource* dataSource_ = nullptr;
    std::weak_ptr<char> dataSourceLife_;
    CollectionViewDelegate* collectionDelegate_ = nullptr;
    std::weak_ptr<char> collectionDelegateLife_;
    std::vector<Section> sections_;
    bool loaded_ = false;
    // The bounds size and direction the frames were last computed for.
    Size geometrySize_{-1, -1};
    CollectionViewScrollDirection geometryDirection_ = CollectionViewScrollDirection::Vertical;
    CellRecycler<CollectionViewCell, CollectionReusableView> cells_;  // pools headers and footers too
    std::map<std::string, std::function<std::shared_ptr<CollectionViewCell>()>> cellFactories_;
    std::map<std::string, std::function<std::shared_ptr<CollectionReusableView>()>> viewFactories_;
    std::vector<IndexPath> selected_;
    int batchDepth_ = 0;
    ListUpdate pending_;
};

}  // namespace platform
