// A picker view: wheels (components) of rows, each wheel standing on a selected row. The data
// source gives the counts; the delegate gives each row's title or view, the wheels' widths and
// row heights, and hears when a wheel settles on a row.
//
//   picker->setDataSource(this);   // numberOfComponents, numberOfRows
//   picker->setDelegate(this);     // titleForRow or viewForRow, didSelectRow
//   picker->selectRow(6552, 1, false);
//   picker->spin(3, 0);            // test: the user turns wheel 0 to row 3 (didSelectRow)
//
// Lazy: a wheel asks for titles or views only for the rows in sight around its selected row, so
// a wheel of 32767 rows costs no more than one of ten. Counts are asked at reloadAllComponents /
// reloadComponent (and the first layout). A wheel without rows has selected row −1.
//
// Rows in sight: the selected row in the middle of the picker, the others above and below it at
// the wheel's row height. Wheels stand side by side, centred, 5 points apart; without a width
// from the delegate they share the picker's width equally. A drag on a wheel turns it by whole
// rows and, when it settles on another row, tells didSelectRow.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PickerView;

// Not owned; forgotten when destroyed.
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int64_t numberOfComponents(PickerView&) = 0;
    virtual int64_t numberOfRows(PickerView&, int64_t component) = 0;

private:
    friend class PickerView;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

// Sizes: a negative answer (the default) means the picker's own value.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual double widthForComponent(PickerView&, int64_t component) {
        (void)component;
        return -1;
    }
    virtual double rowHeightForComponent(PickerView&, int64_t component) {
        (void)component;
        return -1;
    }
    virtual std::optional<std::string> titleForRow(PickerView&, int64_t row, int64_t component) {
        (void)row;
        (void)component;
        return std::nullopt;
    }
    // A view for the row; `reusing` is a row view of this wheel that left the sight (or nothing).
    // Nothing: the title is shown.
    virtual std::shared_ptr<View> viewForRow(PickerView&, int64_t row, int64_t component,
                                             std::shared_ptr<View> reusing) {
        (void)row;
        (void)component;
        (void)reusing;
        return nullptr;
    }
    virtual void didSelectRow(PickerView&, int64_t row, int64_t component) {
        (void)row;
        (void)component;
    }

private:
    friend class PickerView;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

class PickerView : public View {
public:
    static constexpr double kDefaultRowHeight = 32;
    static constexpr double kDefaultHeight = 216;
    static constexpr double kComponentSpacing = 5;

    static std::shared_ptr<PickerView> create(Rect frame = {}) { return std::make_shared<PickerView>(frame); }
    // An empty frame gets the platform's size (the screen's width × 216).
    explicit PickerView(Rect frame = {});
    ~PickerView() override;
    std::string className() const override { return "PickerView"; }

    void setDataSource(PickerViewDataSource* d);
    PickerViewDataSource* dataSource() const;
    void setDelegate(PickerViewDelegate* d);
    PickerViewDelegate* delegate() const;
    bool showsSelectionIndicator = true;

    // Counts as last loaded (asked first when the picker has not loaded them yet).
    int64_t numberOfComponents();
    int64_t numberOfRowsInComponent(int64_t component);
    // The width and row height a wheel has.
    Size rowSizeForComponent(int64_t component);

    // Asks the data source for the counts again (keeping each selection within the rows) and
    // redraws the rows in sight.
    void reloadAllComponents();
    void reloadComponent(int64_t component);

    // The program's choice: no delegate call. A row or component that does not exist is logged
    // and ignored.
    void selectRow(int64_t row, int64_t component, bool animated);
    // −1 when the wheel has no rows (or does not exist).
    int64_t selectedRowInComponent(int64_t component);

    // The view shown for a row in sight (the delegate's, or a label with its title), else nothing.
    std::shared_ptr<View> viewForRow(int64_t row, int64_t component) const;
    // The rows in sight of a wheel, top to bottom.
    std::vector<int64_t> visibleRows(int64_t component) const;

    // ---- Test entry point ------------------------------------------------------------------
    // The user turns wheel `component` to `row` and it settles there: selects, then tells
    // didSelectRow. False (nothing done) for a row or component that does not exist.
    bool spin(int64_t row, int64_t component);

    Size sizeThatFits(Size size) const override { return {size.width, kDefaultHeight}; }
    void layoutSubviews() override;
    void drawContent(Canvas& canvas) const override;

private:
    struct Wheel {
        int64_t rows = 0;
        int64_t selected = -1;
        double width = 0, rowHeight = kDefaultRowHeight;
        double x = 0;
        std::map<int64_t, std::shared_ptr<View>> shown;  // row → view in sight
        std::vector<std::shared_ptr<View>> spare;        // views that left the sight
    };
    void ensureLoaded();
    // The wheel of a component, nothing when there is no such component.
    const Wheel* wheel(int64_t component) const;
    bool hasRow(int64_t row, int64_t component) const;
    void loadWheel(int64_t component, Wheel& wheel);
    void placeWheels();
    void placeRows(int64_t component);
    void handlePan(GestureRecognizer& g);
    std::shared_ptr<View> makeRowView(int64_t row, int64_t component, Wheel& wheel);

    PickerViewDataSource* dataSource_ = nullptr;
    std::weak_ptr<char> dataSourceLife_;
    PickerViewDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
    bool loaded_ = false;
    std::vector<Wheel> wheels_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    int64_t panComponent_ = -1;
    int64_t panStartRow_ = -1;
};

}  // namespace platform
