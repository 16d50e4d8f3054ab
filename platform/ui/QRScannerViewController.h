// A QR-code scanner screen: the camera's picture (a dark ground here) with an overlay view that the
// owner gives, a cancel button, and a delegate told of the cancel or of the text of the one code it
// decoded. It scans for the code types it was made for from the moment its view is loaded; after
// one decoded text it stops until `startScanning` is called again. The camera-switch and torch
// buttons are shown only when asked for.
//
//   auto scanner = platform::QRScannerViewController::create("取消", {platform::MetadataType::QRCode});
//   scanner->setDelegate(this);            // scannerDidCancel, scannerDidScan(text)
//   scanner->setOverlay(OVScanBarView::create());
//   scanner->modalPresentationStyle = platform::ModalPresentationStyle::FormSheet;
//   presenter->presentViewController(scanner, true);
//
// The headless platform has no camera: a test (or a walk) hands the screen what the camera would
// have decoded with `deliverCode`.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class QRScannerViewController;

enum class MetadataType { QRCode, EAN13, Code128 };

// Not owned; forgotten when destroyed.
class QRScannerDelegate {
public:
    virtual ~QRScannerDelegate() = default;
    virtual void scannerDidCancel(QRScannerViewController&) {}
    virtual void scannerDidScan(QRScannerViewController&, const std::string& text) { (void)text; }

private:
    friend class QRScannerViewController;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

class QRScannerViewController : public ViewController {
public:
    struct Options {
        bool showSwitchCameraButton = false;
        bool showTorchButton = false;
        bool startScanningAtLoad = true;
    };
    static std::shared_ptr<QRScannerViewController> create(std::string cancelTitle,
                                                           std::vector<MetadataType> types, Options options) {
        return std::make_shared<QRScannerViewController>(std::move(cancelTitle), std::move(types), options);
    }
    static std::shared_ptr<QRScannerViewController> create(std::string cancelTitle,
                                                           std::vector<MetadataType> types) {
        return create(std::move(cancelTitle), std::move(types), Options());
    }
    QRScannerViewController(std::string cancelTitle, std::vector<MetadataType> types, Options options);
    std::string className() const override { return "QRScannerViewController"; }

    void setDelegate(QRScannerDelegate* d);
    // Laid over the camera picture, pinned to its edges.
    void setOverlay(std::shared_ptr<View> overlay);
    const std::shared_ptr<View>& overlay() const { return overlay_; }
    const std::vector<MetadataType>& metadataTypes() const { return types_; }
    const Options& options() const { return options_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }
    // Nothing unless the options ask for them.
    const std::shared_ptr<Button>& switchCameraButton() const { return switchButton_; }
    const std::shared_ptr<Button>& torchButton() const { return torchButton_; }
    bool isScanning() const { return scanning_; }
    void startScanning() { scanning_ = true; }
    void stopScanning() { scanning_ = false; }

    // What the user does: the cancel button.
    void cancel();
    // What the camera decoded: a code of `type` with its text. Reaches the delegate only while
    // scanning and for a type the screen scans for; answers whether it did.
    bool deliverCode(const std::string& text, MetadataType type = MetadataType::QRCode);

    void loadView() override;
    void viewDidLoad() override;

private:
    std::string cancelTitle_;
    std::vector<MetadataType> types_;
    Options options_;
    QRScannerDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
    std::shared_ptr<View> overlay_;
    std::shared_ptr<Button> cancelButton_, switchButton_, torchButton_;
    bool scanning_ = false;
};

}  // namespace platform
