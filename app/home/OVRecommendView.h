// The page of recommended home pages ("Pelno_page_m") laid over the learning-centre tab: a header
// (icon, "推荐主页", close button) above a web view. The page is loaded at once for the signed-in
// user (token and device in its query, percent-encoded), "followReload()" runs each time a load
// completes, and the page's "orvi" message either sets the header title or, with "close" "0", runs
// `block` and removes the view. The close button removes the view without running `block`.
// Page alerts complete at once (the UI delegate's default). A page that fails says so and is loaded
// again on a tap (WebPageRecovery).
//
//   auto recommend = OVRecommendView::create();
//   recommend->block = [weak] { /* reload the list */ };
//   view()->addSubview(recommend);
#pragma once

#include "app/common/WebPageRecovery.h"
#include "app/home/ServiceWebPage.h"
#include "platform/json/RecordMapper.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"
#include "ui/popups/OVButton.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The body of the page's message: `close` "0" asks to close the view; `title` is the header title.
struct OVRecommendModel {
    std::optional<std::string> close;
    std::optional<std::string> title;

    // The record of an object body (fields of another type are left empty, logged); nothing else.
    static std::optional<OVRecommendModel> modelWithJSON(const platform::Json& body);

    using Self = OVRecommendModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(close), ORVI_FIELD(title)); }
};

class OVRecommendView : public platform::View,
                        public platform::ScriptMessageHandler,
                        public WebPageRecovery,
                        public platform::UIDelegate {
public:
    // The view with its subviews laid out and the page loading.
    static std::shared_ptr<OVRecommendView> create();
    OVRecommendView();
    std::string className() const override { return "OVRecommendView"; }

    std::function<void()> block;

    // "…/Pelno_page_m?os=ios&type=1&version=2.0&token=…&device=…" for the session.
    static std::string pageUrl();

    const std::shared_ptr<platform::WebView>& webView();
    const std::shared_ptr<platform::ProgressView>& progressView() { return web_.progressView(); }
    const std::shared_ptr<platform::View>& headerView() const { return headerView_; }
    const std::shared_ptr<OVButton>& close() const { return close_; }
    const std::shared_ptr<platform::Label>& headTitleLB() const { return headTitleLB_; }
    const std::shared_ptr<platform::ImageView>& headImageView() const { return headImageView_; }

    void backLastView();
    void refreshWeb();
    void shareBtnAction() {}

    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override;

private:
    void setUp();

    ServiceWebPage web_;
    std::shared_ptr<platform::View> headerView_;
    std::shared_ptr<OVButton> close_;
    std::shared_ptr<platform::Label> headTitleLB_;
    std::shared_ptr<platform::ImageView> headImageView_;
};
