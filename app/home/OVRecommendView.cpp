/*
 * Shows a service web page under a native header and acts on the messages the page sends. create()
 * makes the view and then runs setUp(), which builds the header and the web view, lays them out
 * and loads pageUrl(). Messages arrive in userContentController(), which checks their origin
 * against the same address, reads the body into an OVRecommendModel and either retitles the header
 * or closes the view. The session's credentials thus shape both the request and the later origin
 * check.
 */
#include "app/home/OVRecommendView.h"

#include "foundation/catalog/CatalogSupport.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Image.h"
#include "ui/extensions/ImageNames.h"

namespace {
constexpr const char* kRecommendTag = "recommend-page";
}  // namespace

std::optional<OVRecommendModel> OVRecommendModel::modelWithJSON(const platform::Json& body) {
    // An array, string or null body gives nullopt, which the message handler logs and drops before
    // it touches the header.
    if (!body.is_object()) return std::nullopt;
    return platform::readRecord<OVRecommendModel>(body, platform::MapPolicy{});
}

std::shared_ptr<OVRecommendView> OVRecommendView::create() {
    // setUp() calls shared_from_this(), which works only once a shared_ptr owns the view, so the
    // constructor cannot run it.
    auto view = std::make_shared<OVRecommendView>();
    view->setUp();
    return view;
}

OVRecommendView::OVRecommendView() : WebPageRecovery("recommend-page") {
    setBackgroundColor(platform::Color::white());
}

std::string OVRecommendView::pageUrl() {
    const platform::Json credentials = ServiceWebPage::credentials();
    // The token and device id are values of the query: encoded, so neither can add a parameter.
    return ServiceWebPage::decodedOnce(OVOutdoorApiManager::shareInstance().liveRecommendH5URL()) +
           "&token=" + orvi::catalog::percentEncode(credentials["token"].get<std::string>()) +
           "&device=" + orvi::catalog::percentEncode(credentials["device"].get<std::string>());
}

const std::shared_ptr<platform::WebView>& OVRecommendView::webView() {
    // Built on the first call, returned as it is afterwards. The reload callback holds the view
    // weakly: the view owns web_, so a strong capture there could keep the view alive through its
    // own member.
    if (!web_.built()) {
        auto self = std::static_pointer_cast<OVRecommendView>(shared_from_this());
        std::weak_ptr<OVRecommendView> weak = self;
        web_.build(self, self, self, {"orvi"}, [weak] {
            if (auto view = weak.lock()) view->web_.evaluate("followReload()");
        });
    }
    return web_.webView();
}

void OVRecommendView::setUp() {
    headerView_ = platform::View::create();
    addSubview(headerView_);
    std::weak_ptr<OVRecommendView> weak = std::static_pointer_cast<OVRecommendView>(shared_from_this());
    close_ = OVButton::initWithTarget([weak](platform::Control&) {
        if (auto view = weak.lock()) view->backLastView();
    });
    close_->setImage(platform::Image::named(ImageNames::app("移动端关闭")));
    close_->setIdentifier("recommendClose");
    headerView_->addSubview(close_);
    headImageView_ = platform::ImageView::create(platform::Image::named(ImageNames::app("推荐54")));
    headerView_->addSubview(headImageView_);
    headTitleLB_ = platform::Label::create();
    headTitleLB_->setText(platform::localizedString("推荐主页"));
    headTitleLB_->setFont(platform::Font::systemFont(14));
    headTitleLB_->setTextColor(Extend::colorWithHexString("333333"));
    headerView_->addSubview(headTitleLB_);

    headerView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.left().right().top().equalTo(*this);
        make.height().equalTo(38);
    });
    close_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{38, 38});
        make.right().centerY().equalTo(headerView_);
    });
    headImageView_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{24, 24});
        make.left().equalTo(*this).offset(3);
        make.centerY().equalTo(headTitleLB_);
    });
    headTitleLB_->makeConstraints([&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{100, 20});
        make.left().equalTo(headImageView_, platform::LayoutAttribute::Right).offset(3);
        make.centerY().equalTo(close_);
    });

    // Called for its effect: web_ has to be built before layIn() places it and loadRequest() uses
    // it.
    webView();
    web_.layIn(*this, headerView_);
    const std::string url = pageUrl();
    platform::logInfo(kRecommendTag, "loading {}", url);
    platform::UrlRequest request;
    request.url = url;
    web_.webView()->loadRequest(request);
}

void OVRecommendView::backLastView() {
    removeFromSuperview();
}

void OVRecommendView::refreshWeb() {
    web_.evaluate("orviRefresh()");
}

void OVRecommendView::userContentController(platform::UserContentController&,
                                            const platform::ScriptMessage& message) {
    // The address is built anew for each message, so the check follows the credentials of the
    // moment.
    if (!ServiceWebPage::fromOwnPage(message, pageUrl())) {
        platform::logWarn(kRecommendTag, "script message \"{}\" ignored: not from the page's main frame",
                          message.name);
        return;
    }
    platform::logDebug(kRecommendTag, "name:{}", message.name);
    platform::logDebug(kRecommendTag, "body:{}", platform::dumpJson(message.body));
    auto record = OVRecommendModel::modelWithJSON(message.body);
    if (!record) {
        platform::logWarn(kRecommendTag, "message ignored: the body is not an object");
        return;
    }
    if (record->close && *record->close == "0") {
        // The block and the removal can each drop a reference to the view; this one keeps it alive
        // until the handler returns.
        auto keep = shared_from_this();
        if (block) block();
        removeFromSuperview();
        return;
    }
    // A message without a title empties the header text.
    headTitleLB_->setText(record->title.value_or(""));
}
