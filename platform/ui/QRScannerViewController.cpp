#include "platform/ui/QRScannerViewController.h"

#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace platform {

namespace {

constexpr double kBarHeight = 50;

// The screen's ground: the overlay over the whole view, the buttons along the bottom.
class ScannerGround : public View {
public:
    using View::View;
    std::string className() const override { return "QRScannerView"; }
    std::weak_ptr<View> overlay;
    std::vector<std::weak_ptr<Button>> buttons;  // left to right
    void layoutSubviews() override {
        View::layoutSubviews();
        if (auto o = overlay.lock()) o->setFrame(bounds());
        std::vector<std::shared_ptr<Button>> shown;
        for (auto& b : buttons)
            if (auto button = b.lock()) shown.push_back(button);
        if (shown.empty()) return;
        const double width = bounds().width() / double(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            shown[i]->setFrame({double(i) * width, bounds().height() - kBarHeight, width, kBarHeight});
            bringSubviewToFront(shown[i].get());
        }
    }
};

std::shared_ptr<Button> scannerButton(const std::string& title, const std::string& identifier) {
    auto button = Button::create();
    button->setTitle(title);
    button->setTitleColor(Color::white());
    button->titleLabel()->setFont(Font::systemFont(17));
    button->setBackgroundColor(Color::white(0, 0.5));
    button->setIdentifier(identifier);
    return button;
}

}  // namespace

QRScannerViewController::QRScannerViewController(std::string cancelTitle, std::vector<MetadataType> types,
                                                 Options options)
    : cancelTitle_(std::move(cancelTitle)), types_(std::move(types)), options_(options) {}

void QRScannerViewController::setDelegate(QRScannerDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

void QRScannerViewController::loadView() {
    auto ground = std::make_shared<ScannerGround>(Screen::main().bounds());
    ground->setBackgroundColor(Color::black());
    setView(ground);
}

void QRScannerViewController::setOverlay(std::shared_ptr<View> overlay) {
    if (overlay_) overlay_->removeFromSuperview();
    overlay_ = std::move(overlay);
    if (!isViewLoaded() || !overlay_) return;
    view()->insertSubview(overlay_, 0);
    if (auto ground = std::dynamic_pointer_cast<ScannerGround>(view())) ground->overlay = overlay_;
    view()->setNeedsLayout();
}

void QRScannerViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto ground = std::dynamic_pointer_cast<ScannerGround>(view());
    std::weak_ptr<QRScannerViewController> weak =
        std::static_pointer_cast<QRScannerViewController>(shared_from_this());
    cancelButton_ = scannerButton(cancelTitle_, "scannerCancel");
    cancelButton_->addAction(
        [weak](Control&) {
            if (auto self = weak.lock()) self->cancel();
        },
        ControlEventTouchUpInside);
    if (options_.showSwitchCameraButton) switchButton_ = scannerButton("⇄", "scannerSwitchCamera");
    if (options_.showTorchButton) torchButton_ = scannerButton("☀", "scannerTorch");
    for (const auto& b : {cancelButton_, switchButton_, torchButton_}) {
        if (!b) continue;
        view()->addSubview(b);
        if (ground) ground->buttons.push_back(b);
    }
    if (overlay_) setOverlay(overlay_);
    scanning_ = options_.startScanningAtLoad;
}

void QRScannerViewController::cancel() {
    scanning_ = false;
    if (delegate_ && !delegateLife_.expired()) delegate_->scannerDidCancel(*this);
}

bool QRScannerViewController::deliverCode(const std::string& text, MetadataType type) {
    if (!scanning_ || std::find(types_.begin(), types_.end(), type) == types_.end()) return false;
    scanning_ = false;  // one code per scan
    if (delegate_ && !delegateLife_.expired()) delegate_->scannerDidScan(*this, text);
    return true;
}

}  // namespace platform
