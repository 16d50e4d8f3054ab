// Keeping a screen's list clear of an opaque navigation bar.
#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace orvi::common {

// How far the screen's opaque, shown navigation bar reaches over the top of its view (0 when the
// view starts below the bar, or without a bar).
double topCoveredByBar(platform::ViewController& vc);

// A screen's root view that, at every layout, gives a scroll view filling it a top inset of
// `topInset` plus what an opaque navigation bar covers, so its first rows are not hidden.
class BarAwareRootView : public platform::View {
public:
    BarAwareRootView(platform::ViewController& owner, double topInset);
    std::weak_ptr<platform::ScrollView> list;
    void layoutSubviews() override;

private:
    std::weak_ptr<platform::ViewController> owner_;
    double topInset_;
};

}  // namespace orvi::common

namespace orvi::common {

// Makes the screen's root view a BarAwareRootView with `topInset`, as large as the key window (or
// the main screen), and returns it. For loadView.
std::shared_ptr<BarAwareRootView> loadBarAwareRoot(platform::ViewController& screen, double topInset);
// The pushed screen's back item (the platform's "返回" item) popping the screen while it lives.
void setBackItem(platform::ViewController& screen);

// A finger's tap on a row of the list selects it (the platform's list selects rows only through
// tapRow); taps on the list's header, footer and their controls go on as before.
void selectRowsOnTap(const std::shared_ptr<platform::TableView>& table);

}  // namespace orvi::common
