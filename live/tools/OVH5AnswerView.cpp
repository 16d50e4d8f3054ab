/*
 * Hosts the answer page in a draggable panel and passes what the page sends to the owner's block.
 * loadType picks an address, tells the gate about it and loads it in a web view that is made on
 * first use. Messages come back through a weak forwarder to userContentController, where the gate
 * decides which of them reach the block.
 */
#include "live/tools/OVH5AnswerView.h"

#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "foundation/tools/WeakScriptMessageDelegate.h"
#include "live/tools/DragInsideSuperview.h"
#include "live/tools/OVH5Answer.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"

#include <cctype>

namespace {

constexpr const char* kOVH5AnswerViewTag = "tools";

// A file URL of an absolute path, each byte outside the unreserved set and "/" as %XX.
std::string fileUrl(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// The page "<name>.html" of the resource bundle, or nothing when it is missing.
std::optional<std::string> bundledPage(std::string_view name) {
    // Any of the three lookups may fail; the caller sees the same empty result for each and logs
    // it once.
    auto main = platform::Bundle::mainBundle();
    auto bundlePath = main.pathForResource("resources", "bundle");
    if (!bundlePath) return std::nullopt;
    auto bundle = platform::Bundle::bundleWithPath(*bundlePath);
    if (!bundle) return std::nullopt;
    auto page = bundle->pathForResource(name, "html");
    if (!page) return std::nullopt;
    return fileUrl(*page);
}

}  // namespace

std::optional<OVH5Answer> OVH5Answer::fromJSON(const platform::Json& value) {
    return orvi::modelWithJSON<OVH5Answer>(value);
}

// The web view is not made here because webView() calls shared_from_this, which works only once a
// shared pointer owns the panel.
OVH5AnswerView::OVH5AnswerView(platform::Rect frame) : platform::View(frame) {
    titleLB_ = platform::Label::create();
    titleLB_->setText("答题器");
    titleLB_->setFont(platform::Font::systemFont(12));
    titleLB_->setTextColor(Extend::colorWithHexString("676767"));
    line_ = platform::View::create();
    line_->setBackgroundColor(Extend::colorWithHexString("dcdcdc"));
    close_ = OVButton::initWithTarget(this, &OVH5AnswerView::closeActions);
    close_->setImage(Util::setImageName("Combined Shape Copy 7"));
    close_->setIdentifier("answerClose");
    addSubview(titleLB_);
    addSubview(line_);
    addSubview(close_);
    titleLB_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().equalTo(*this).offset(10);
        m.top().equalTo(*this);
        m.size().equalTo(platform::Size{100, kTitleHeight});
    });
    line_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().trailing().equalTo(*this);
        m.height().equalTo(1);
        m.top().equalTo(titleLB_, platform::LayoutAttribute::Bottom);
    });
    // The button is larger than the strip: it reaches 7 points past the right edge and, centred on
    // the 30-point title, 7 points above and below it.
    close_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.size().equalTo(platform::Size{44, 44});
        m.trailing().equalTo(*this).offset(7);
        m.centerY().equalTo(titleLB_);
    });
    setBackgroundColor(Extend::colorWithHexString("eeeeee"));
    layer().cornerRadius = 3;
    auto pan = platform::PanGestureRecognizer::create([this](platform::GestureRecognizer& g) {
        panHandle(static_cast<platform::PanGestureRecognizer&>(g));
    });
    // The panel answers true to simultaneous recognition, so the drag can run alongside other
    // recognizers.
    pan->setDelegate(this);
    addGestureRecognizer(pan);
}

OVH5AnswerView::~OVH5AnswerView() {
    // Tests the member instead of calling webView(), which would make a web view and call
    // shared_from_this on an object already being destroyed.
    if (webView_)
        webView_->configuration()->userContentController->removeScriptMessageHandlerForName(kHandlerName);
    platform::logInfo(kOVH5AnswerViewTag, "OVH5AnswerView dealloc");
}

const std::shared_ptr<platform::WebView>& OVH5AnswerView::webView() {
    if (webView_) return webView_;
    auto configuration = std::make_shared<platform::WebViewConfiguration>();
    auto self = std::dynamic_pointer_cast<OVH5AnswerView>(shared_from_this());
    // The forwarder gets only a weak pointer. A strong one would close a ring from panel to web
    // view to content controller and back, and the destructor that removes the handler would never
    // run.
    configuration->userContentController->addScriptMessageHandler(
        OVWeakScriptMessageDelegate::initWithDelegate(std::weak_ptr<platform::ScriptMessageHandler>(self)),
        kHandlerName);
    webView_ = platform::WebView::create(frame(), configuration);
    webView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    webView_->setUIDelegate(std::shared_ptr<platform::UIDelegate>(self));
    addSubview(webView_);
    webView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().trailing().bottom().equalTo(*this);
        m.top().equalTo(line_, platform::LayoutAttribute::Bottom);
    });
    return webView_;
}

void OVH5AnswerView::loadType(int64_t kind) {
    const char* page = kind != 0 ? "student" : "teacher";
    // A configured address wins for both kinds; kind then has no effect on what is loaded. An
    // empty address counts as none.
    std::optional<std::string> url = OVApiRoomInManager::sharedInstance().answerH5URL();
    if (!url || url->empty()) url = bundledPage(page);
    if (!url) {
        platform::logError(kOVH5AnswerViewTag,
                           "answer card page \"{}.html\" missing from the resource bundle", page);
        return;
    }
    // The gate learns the address before the load starts, so that the page's first messages are
    // already judged against it. The early return above leaves the gate and any page already shown
    // as they were.
    gate_.loaded(*url);
    platform::UrlRequest request;
    request.url = *url;
    webView()->loadRequest(request);
}

void OVH5AnswerView::closeActions() {
    if (auto block = closeBlock_) block();  // a copy: the block may release this panel
}

void OVH5AnswerView::panHandle(platform::PanGestureRecognizer& pan) {
    orvi::dragInsideSuperview(*this, pan);
}

void OVH5AnswerView::userContentController(platform::UserContentController& controller,
                                           const platform::ScriptMessage& message) {
    if (!webBlock_ || !webView_ || !gate_.admits(message)) return;
    // The block may close the panel or replace webBlock_ while it runs. These copies keep the
    // panel, the block and the web view alive until the call returns.
    auto keep = shared_from_this();
    auto block = webBlock_;
    auto web = webView_;
    block(*this, *web, controller, message);
}

void OVH5AnswerView::webViewRunJavaScriptAlertPanelWithMessage(platform::WebView&, const std::string&,
                                                               const platform::FrameInfo&,
                                                               std::function<void()> completionHandler) {
    // The page's script waits in alert() until this is called, so leaving it out would stall the
    // page.
    completionHandler();
}
