// The brush panel of the board: twelve colour buttons in two rows of six and, beside the title,
// three line-width buttons. Every choice is reported as one index through didSelect: 0–5 the top
// row, 6–11 the bottom row, 12–14 the widths (12 the thinnest). The panel holds no colour values;
// what an index means belongs to the host, which marks the current colour and width after creating
// the panel and removes it after each choice.
//
//   auto panel = OVColorSelectView::create();
//   panel->setFrame({x, y, 200, 90});
//   panel->selectIndex(current);
//   panel->selectWidth(width);
//   panel->setDidSelect([weak](int64_t index) { … });
//
// Colour button N (from 1) shows the image "颜色N", and "颜色N-选中" when marked; a width button
// shows its circle (6, 8, 10 points) in 333333, and in F35614 when marked. The marks are the
// buttons' selected states: at most one colour and one width.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "ui/popups/OVBtnArrView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVColorSelectView : public platform::View {
public:
    using DidSelect = std::function<void(int64_t index)>;

    static constexpr int64_t kColoursPerRow = 6;
    static constexpr int64_t kFirstWidthIndex = 12;

    static std::shared_ptr<OVColorSelectView> create(platform::Rect frame = {});
    // Use create(): the rows hold the panel weakly, so they are built once it is shared.
    explicit OVColorSelectView(platform::Rect frame = {});
    std::string className() const override { return "OVColorSelectView"; }

    const DidSelect& didSelect() const { return didSelect_; }
    void setDidSelect(DidSelect block) { didSelect_ = std::move(block); }

    // Marks colour n (0–11) and unmarks the other row, without reporting; any other n leaves no
    // colour marked.
    void selectIndex(int64_t n);
    // Marks width k (0–2) without reporting; any other k leaves no width marked.
    void selectWidth(int64_t k);

    const std::shared_ptr<OVBtnArrView>& topView() const { return topView_; }
    const std::shared_ptr<OVBtnArrView>& bottomView() const { return bottomView_; }
    const std::shared_ptr<OVBtnArrView>& lineWidthView() const { return lineWidthView_; }
    const std::shared_ptr<platform::Label>& titleLB() const { return titleLB_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }

    // A filled circle of that diameter, as an image.
    static std::shared_ptr<platform::Image> addCirclePointSize(double size, const platform::Color& color);

private:
    void loadImages();
    void createSubviews();
    void createLayout();
    void colourTapped(int64_t index);
    void widthTapped(int64_t index);

    DidSelect didSelect_;
    std::shared_ptr<OVBtnArrView> topView_, bottomView_, lineWidthView_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<platform::View> line_;
    std::vector<std::string> unSelectBtnImageArr1_, unSelectBtnImageArr2_;
    std::vector<std::string> selectBtnImageArr1_, selectBtnImageArr2_;
    OVBtnArrView::Images unSelectBtnImageArrLineWidth_, selectBtnImageArrLineWidth_;
};
