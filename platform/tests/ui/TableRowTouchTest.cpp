// A finger on a table row: a tap selects the row, a drag or a control in the row does not.
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace platform;

namespace {

class TouchRows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<int64_t> selected;
    int64_t numberOfRows(TableView&, int64_t) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath ip) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        auto label = Label::create({10, 5, 100, 30});
        label->setText("row " + std::to_string(ip.row));
        cell->contentView()->addSubview(label);
        auto button = Button::create();
        button->setFrame({200, 5, 60, 30});
        button->setIdentifier("rowButton");
        cell->contentView()->addSubview(button);
        return cell;
    }
    void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip.row); }
};

}  // namespace

TEST(TableRowTouch, ATapSelectsTheRowControlsAndDragsDoNot) {
    auto window = View::create({0, 0, 375, 667});  // the root the touches go to
    auto table = TableView::create(window->bounds());
    TouchRows rows;
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window->addSubview(table);
    table->reloadData();
    window->layoutIfNeeded();

    touch::tap(*window, {60, 44 + 20});  // the label of row 1
    EXPECT_EQ(rows.selected, (std::vector<int64_t>{1}));
    touch::tap(*window, {230, 20});  // the button of row 0
    EXPECT_EQ(rows.selected, (std::vector<int64_t>{1}));
    touch::pan(*window, {60, 20}, {60, 120});  // a drag from row 0
    EXPECT_EQ(rows.selected, (std::vector<int64_t>{1}));
}
