// The pay sheet, the failure pop-up, the success page and its two ways back, and the payment cells.
#include "app/home/OVSearchViewController.h"
#include "app/payments/OVPayCells.h"
#include "app/payments/OVPaymentPopView.h"
#include "app/payments/OVPaymentSuccessController.h"
#include "app/tests/PayTestSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Adds two helpers to PayTest: settle() moves the virtual clock past a slide, and inWindow() turns
// a view's bounds into window coordinates. The tests work by real taps, so a pop-up has to rest in
// its final place before its frames are read or a point on it is touched.
class PayPopupsTest : public PayTest {
protected:
    // Lets a pop-up's slide finish.
    void settle() {
        // Work already queued runs first, so that a slide has started before the clock jumps by
        // 0.4; the second, longer wait lets whatever follows the end of the slide run.
        loopback::settle(0.05);
        clock.advance(0.4);
        loopback::settle(0.1);
    }
    static platform::Rect inWindow(platform::View& v) { return v.convertRectTo(v.bounds(), nullptr); }
};

TEST_F(PayPopupsTest, PaySheetGeometryAndTaps) {
    auto sheet = OVPaymentPopView::create();
    int runs = 0;
    sheet->PaymentActionBlock = [&runs] { ++runs; };
    sheet->needPayRightLB()->setText("19.90币");
    sheet->currentRightLB()->setText("5.5币");
    sheet->showInView(window);
    // The frames below hold only at rest: during the slide the sheet's bottom edge would not yet
    // meet the window's.
    settle();
    window->layoutIfNeeded();
    const auto bg = inWindow(*sheet->viewBg());
    EXPECT_DOUBLE_EQ(bg.size.height, 240);
    EXPECT_DOUBLE_EQ(bg.maxY(), window->bounds().size.height);
    EXPECT_DOUBLE_EQ(bg.size.width, window->bounds().size.width);
    EXPECT_EQ(sheet->viewBg()->tag(), 9999);
    EXPECT_DOUBLE_EQ(sheet->surePayLB()->frame().origin.y, 13);
    EXPECT_DOUBLE_EQ(sheet->line()->frame().origin.y, 44);
    EXPECT_DOUBLE_EQ(sheet->paymentBtn()->frame().size.height, 48);
    // The button ends flush with the sheet: 48 high and ending at 240, it starts at 192.
    EXPECT_DOUBLE_EQ(sheet->paymentBtn()->frame().maxY(), 240);
    EXPECT_DOUBLE_EQ(sheet->closeBtn()->frame().maxX(), bg.size.width - 15);
    EXPECT_EQ(sheet->paymentBtn()->titleLabel()->text(), "余额不足，立即充值");
    EXPECT_EQ(sheet->currentRightLB()->textColor(), Extend::colorWithHexString("CD3131"));
    {
        ViewSnapshot shot(*window, "pay-sheet");
        EXPECT_TRUE(shot.showsContent(*sheet->surePayLB()));
        EXPECT_TRUE(shot.showsContent(*sheet->needPayRightLB()));
        EXPECT_TRUE(shot.showsContent(*sheet->currentRightLB()));
        EXPECT_TRUE(shot.showsContent(*sheet->paymentBtn()));
    }
    // 100 below the sheet's top lies between the line at 44 and the button's top at 192, so the
    // tap meets neither; it must not close the sheet or run the block.
    platform::touch::tap(*window, {bg.midX(), bg.origin.y + 100});  // inside the white sheet
    settle();
    EXPECT_TRUE(sheet->isShowing());
    platform::touch::tap(*sheet->paymentBtn());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(sheet->isShowing());                  // the block decides
    platform::touch::tap(*window, {bg.midX(), 100});  // the dimmed area
    settle();
    EXPECT_FALSE(sheet->isShowing());
    // Still 1: closing through the dimmed area must not count as pressing the button.
    EXPECT_EQ(runs, 1);

    auto bare = OVPaymentPopView::create();  // no block: the button does nothing
    bare->showInView(window);
    settle();
    platform::touch::tap(*bare->paymentBtn());
    EXPECT_TRUE(bare->isShowing());
    platform::touch::tap(*bare->closeBtn());
    settle();
    EXPECT_FALSE(bare->isShowing());
}

TEST_F(PayPopupsTest, FailurePopUpRetriesBeforeHiding) {
    auto failure = OVPaymentFailureView::create();
    bool shownWhenRetried = false;
    int retries = 0;
    // The lambda is stored inside the view it reads, so it takes the pointer by reference; a
    // copied shared_ptr would make the view own itself and never be freed.
    failure->setRetryBlock([&] {
        ++retries;
        shownWhenRetried = failure->isShowing();
    });
    failure->showInView(root->view());
    settle();
    window->layoutIfNeeded();
    const auto bg = failure->bgView()->frame();
    EXPECT_EQ(bg.size, (platform::Size{280, 232}));
    EXPECT_DOUBLE_EQ(bg.origin.y, 73);
    EXPECT_DOUBLE_EQ(bg.midX(), failure->bounds().midX());
    // Both buttons stand 20 above the card's bottom, at y = 232 - 20 - 32 = 180. The left one
    // spans 32 to 128 and the right one 152 to 248, which leaves the same margin of 32 on either
    // side.
    EXPECT_EQ(failure->retryBtn()->frame(), (platform::Rect{32, 232 - 20 - 32, 96, 32}));
    EXPECT_EQ(failure->backBtn()->frame(), (platform::Rect{280 - 32 - 96, 232 - 20 - 32, 96, 32}));
    EXPECT_DOUBLE_EQ(failure->failureLB()->frame().origin.y, 130);
    {
        ViewSnapshot shot(*window, "pay-failure");
        EXPECT_TRUE(shot.showsContent(*failure->failureLB()));
        EXPECT_TRUE(shot.showsContent(*failure->retryBtn()));
        EXPECT_TRUE(shot.showsContent(*failure->backBtn()));
    }
    platform::touch::tap(*failure->retryBtn());
    EXPECT_EQ(retries, 1);
    // The flag was taken inside the block, so it proves the order: the retry runs while the pop-up
    // still shows, and the hiding comes after it.
    EXPECT_TRUE(shownWhenRetried);
    settle();
    EXPECT_FALSE(failure->isShowing());

    for (int way = 0; way < 2; ++way) {  // "返回", then a tap outside the picture: closed, nothing run
        auto again = OVPaymentFailureView::create();
        again->setRetryBlock([&] { ++retries; });
        again->showInView(root->view());
        settle();
        window->layoutIfNeeded();
        // The second way taps at y = 700, far below the card, whose bottom is at 73 + 232 = 305.
        if (way == 0)
            platform::touch::tap(*again->backBtn());
        else
            platform::touch::tap(*window, {20, 700});
        settle();
        EXPECT_FALSE(again->isShowing()) << way;
    }
    // Both later pop-ups add to the same counter, so a close that ran the block by mistake would
    // show here.
    EXPECT_EQ(retries, 1);
}

TEST_F(PayPopupsTest, SuccessPageAndItsRedBackByStackSize) {
    // Each pair holds the number of screens on the stack, with the root and the success page
    // counted, and the index of the screen the button must lead to. Up to four screens it is the
    // root; with five it is the first screen above the root.
    for (const auto& [n, expected] : std::vector<std::pair<int, int>>{{3, 0}, {4, 0}, {5, 1}}) {
        SCOPED_TRACE(n);
        // Each pass counts its stack from the root alone, so screens left by the pass before have
        // to go first.
        nav->popToRootViewController(false);
        std::vector<std::shared_ptr<platform::ViewController>> stack{root};
        // Pushes n - 2 plain screens, as the root and the success page make up the rest: for n =
        // 5, i runs from 1 to 3. The vector mirrors the navigation stack, so an index in it names
        // a screen.
        for (int i = 1; i < n - 1; ++i) {
            stack.push_back(std::make_shared<OVBaseViewController>());
            nav->pushViewController(stack.back(), false);
        }
        auto success = push<OVPaymentSuccessController>();
        stack.push_back(success);
        if (n == 5) {
            EXPECT_EQ(success->title(), "订单详情");
            EXPECT_EQ(success->imgView()->frame().size, (platform::Size{110, 110}));
            EXPECT_DOUBLE_EQ(success->imgView()->frame().origin.y, 105);
            EXPECT_EQ(success->goStudyCenterBtn()->frame().size, (platform::Size{120, 32}));
            ViewSnapshot shot(*window, "pay-success");
            EXPECT_TRUE(shot.showsContent(*success->imgView()));
            EXPECT_TRUE(shot.showsContent(*success->successLB()));
            EXPECT_TRUE(shot.showsContent(*success->goStudyCenterBtn()));
        }
        platform::touch::tap(*success->goStudyCenterBtn());
        loopback::settle(0.5);
        EXPECT_EQ(nav->topViewController(), stack[size_t(expected)]);
    }
}

TEST_F(PayPopupsTest, SuccessBackGoesToTheRootWithTheSearchScreen) {
    // A screen in between makes the difference visible: going back by one step would end here and
    // not at the root.
    push<OVBaseViewController>();
    auto success = push<OVPaymentSuccessController>();
    success->backLastView();
    ASSERT_TRUE(loopback::runUntil([&] { return root->presentedViewController() != nullptr; }));
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSearchViewController>(root->presentedViewController()));
}

TEST_F(PayPopupsTest, PaymentCells) {
    auto summary = OVCourseSummaryTableViewCell::loadFromNib();
    auto line = OVPayTableViewCell::loadFromNib();
    // Fatal checks, because the lines below dereference these pointers.
    ASSERT_TRUE(summary && line);
    ASSERT_TRUE(summary->cardView() && summary->titleLB() && summary->contentLB() && summary->payInfoLB());
    ASSERT_TRUE(line->cardView() && line->leftLB() && line->rightLB());
    EXPECT_DOUBLE_EQ(summary->cardView()->layer().cornerRadius, 3);
    EXPECT_DOUBLE_EQ(line->cardView()->layer().cornerRadius, 3);
    EXPECT_EQ(summary->selectionStyle, platform::TableViewCellSelectionStyle::None);
    // Compared with a newly made platform cell: this one keeps the default style, while the
    // summary cell turns selection off.
    EXPECT_EQ(line->selectionStyle, platform::TableViewCell().selectionStyle);
    auto second = std::make_shared<OVPaySecondCell>();
    EXPECT_EQ(second->whiteBg()->superview().get(), second.get());
    EXPECT_EQ(second->topL()->superview(), second->whiteBg());
    EXPECT_EQ(second->contentL()->superview(), second->whiteBg());
    EXPECT_EQ(second->bottomL()->superview().get(), second.get());
    EXPECT_EQ(second->topL()->frame(), platform::Rect{});  // no layout of its own

    summary->titleLB()->setText("Python 入门");
    summary->contentLB()->setText("十二节课，从零开始");
    summary->payInfoLB()->setText("需支付 19.90币");
    line->leftLB()->setText("订单编号");
    line->rightLB()->setText("ORD0000000001");
    second->topL()->setText("课程名称");
    second->contentL()->setText("课程简介");
    second->bottomL()->setText("19.90币");
    // The cell leaves its parts at empty frames, so the test places them by hand before the
    // picture. The white area ends at 5 + 60 = 65, and the bottom label, which sits on the cell
    // itself, starts below it at 68.
    second->setFrame({0, 0, 375, 90});
    second->whiteBg()->setFrame({10, 5, 355, 60});
    second->topL()->setFrame({10, 8, 300, 20});
    second->contentL()->setFrame({10, 32, 300, 20});
    second->bottomL()->setFrame({20, 68, 300, 18});
    for (auto& [cell, name] : std::vector<std::pair<std::shared_ptr<platform::View>, const char*>>{
             {summary, "pay-cell-summary"}, {line, "pay-cell-line"}, {second, "pay-cell-second"}}) {
        cell->layoutIfNeeded();
        ViewSnapshot shot(*cell, name);
        EXPECT_TRUE(shot.showsContent(*cell)) << name;
    }
}

}  // namespace
}  // namespace orvi::test
