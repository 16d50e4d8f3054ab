// A vertical list of one-line text rows that grows and shrinks in place. Each row has an add or a
// remove button; the list keeps at most maxItem rows (the last row added past it can only be
// removed) and, once in a view tree, sets its own height to fit the rows: when it joins one and
// at every change. It starts with one row and is never empty: rows go only through their remove
// buttons, and a single row always adds.
#pragma once

#include "platform/ui/Constraints.h"
#include "platform/ui/View.h"
#include "ui/controls/OVTextRightBtn.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class OVTextListView : public platform::View {
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kRowGap = 10;

    static std::shared_ptr<OVTextListView> create(platform::Rect frame = {}) {
        return std::make_shared<OVTextListView>(frame);
    }
    explicit OVTextListView(platform::Rect frame = {});
    std::string className() const override { return "OVTextListView"; }

    // The height of one row as the owner states it, for the list's own height.
    void firstSetHeight(double height) { tempHeight_ = height; }
    int64_t maxItem() const { return maxItem_; }
    void setMaxItem(int64_t max) { maxItem_ = max; }
    double tempHeight() const { return tempHeight_; }
    double trueHeight() const { return trueHeight_; }
    // Stored for the owner; the list does not call it.
    std::function<void()> heightBlock;

    void addTextView();
    void subTextView(OVTextRightBtn& row);
    // The rows, top to bottom.
    const std::vector<std::shared_ptr<OVTextRightBtn>>& textViewList() const { return arrBtn_; }
    // Entry 0 is a placeholder never shown; entry i ≥ 1 is the separator above row i.
    const std::vector<std::shared_ptr<platform::View>>& lineViewArr() const { return lineViewArr_; }

    void didMoveToSuperview() override;

private:
    void layout();
    void layoutSelf();
    void fitHeight();
    void setSubOrAdd();
    void addline();
    void clearLine();

    std::vector<std::shared_ptr<OVTextRightBtn>> arrBtn_;
    std::vector<std::shared_ptr<platform::View>> lineViewArr_;
    double tempHeight_ = 0;
    double trueHeight_ = 0;
    int64_t maxItem_ = 0;
    platform::Constraint heightConstraint_;
};
