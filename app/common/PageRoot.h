// What the screens share about their page: a root view that keeps a screen's page below an opaque
// navigation bar (the phone lays such a screen's view out below the bar; the platform's stack lays
// every view under it), the notch test of the device and the application's window.
#pragma once

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace orvi::common {

// The root view of a profile screen. Its page (where the screen's views go) is laid out below
// what an opaque, shown navigation bar covers, with the rest of the root's size. The page is
// placed again only when that cover or the root's size changes, so a screen may move its page
// (as the feedback form does around its contact field) without the next layout undoing it.
class PageRootView : public platform::View {
public:
    explicit PageRootView(platform::ViewController& owner);
    std::string className() const override { return "PageRootView"; }
    const std::shared_ptr<platform::View>& page() const { return page_; }
    void layoutSubviews() override;

private:
    std::weak_ptr<platform::ViewController> owner_;
    std::shared_ptr<platform::View> page_;
    double laidTop_ = -1;
    platform::Size laidSize_;
};

// Makes a PageRootView the controller's view (call from loadView) and answers it.
std::shared_ptr<PageRootView> loadPageRootView(platform::ViewController& vc);
// The page of a controller whose view is a PageRootView, else its view.
std::shared_ptr<platform::View> pageOf(platform::ViewController& vc);

// The set-up of a plain profile page: the title, the background f8f8f8 of the view and of its
// page, and the back button ("返回") that pops one screen. Answers the page.
std::shared_ptr<platform::View> setUpGreyPage(platform::ViewController& vc, const std::string& title);

// "iPhone X", "iPhone XR", "iPhone XS Max" or "Simulator" by the device's model identifier
// ("iPhone XS" is not among them).
bool isNotchDevice();

// The application delegate's window, else the key window.
std::shared_ptr<platform::Window> applicationWindow();

}  // namespace orvi::common
