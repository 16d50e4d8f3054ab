// A pop-up that slides up a strip of the ten newest images of the device's library, with the
// button "打开设备上的图片" under it. Picking an image hands it to didLibrarySelectImageBlock and
// then closes the pop-up; the button runs didLibraryBlock and closes it; a tap elsewhere on the
// pop-up closes it without either. The images are fetched once, when the pop-up is made.
//
//   auto pop = OVPopPhotoView::initWithFrame();
//   pop->didLibrarySelectImageBlock = [](std::shared_ptr<platform::Image> image) { … };
//   pop->didLibraryBlock = [] { /* open the full picker */ };
//   pop->showInView(window);
#pragma once

#include "platform/device/PhotoLibrary.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>
#include <vector>

// One image of the strip, filling the cell.
class OVPopPhotoCollectionViewCell : public platform::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "OVPopPhotoCollectionViewCell";
    std::string className() const override { return "OVPopPhotoCollectionViewCell"; }
    // Made on first use, user interaction on, its edges on the content view's.
    const std::shared_ptr<platform::ImageView>& imageBKG();

private:
    std::shared_ptr<platform::ImageView> imageBKG_;
};

class OVPopPhotoView : public OVPopShadowView,
                       public platform::CollectionViewDataSource,
                       public platform::CollectionViewDelegate {
public:
    static constexpr double kStripHeight = 260;
    // The strip is 184 high (260 less 10 above, 10 below, the 40-high button and its 16 below),
    // so the items are 184 high too: 204-high items lost their bottom 20 points (ui/README.md).
    static constexpr platform::Size kItemSize{140, kStripHeight - 10 - 10 - 40 - 16};

    static std::shared_ptr<OVPopPhotoView> initWithFrame(platform::Rect frame = {});
    explicit OVPopPhotoView(platform::Rect frame = {});
    std::string className() const override { return "OVPopPhotoView"; }

    std::function<void()> didLibraryBlock;
    std::function<void(std::shared_ptr<platform::Image>)> didLibrarySelectImageBlock;

    // The strip's background (f4f4f4), the button and the indicator, each made on first use.
    const std::shared_ptr<platform::View>& backView();
    const std::shared_ptr<OVButton>& photoLibBtn();
    const std::shared_ptr<platform::ActivityIndicator>& indicatorView();
    const std::shared_ptr<platform::CollectionView>& collectionView() const { return collectionView_; }
    const std::vector<platform::PhotoAssetRef>& imageArr() const { return imageArr_; }

    void setCollection();
    void getImages();
    void subViewLayout() override;
    void changeLayoutAnimate() override;
    void photoLibBtnAction();
    static platform::Size getSizeWithAsset(const platform::PhotoAsset& asset);
    void getImageWithAsset(
        const platform::PhotoAssetRef& asset,
        std::function<void(std::shared_ptr<platform::Image>, const platform::ImageRequestInfo&)> completion);

    int64_t numberOfItems(platform::CollectionView&, int64_t section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&,
                                                              platform::IndexPath) override;
    void didSelectItem(platform::CollectionView&, platform::IndexPath) override;

    // Taps on an image do not close the pop-up by themselves: the selection closes it once the
    // image has been handed over.
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             const platform::Touch& touch) override;

private:
    std::shared_ptr<platform::View> backView_;
    std::shared_ptr<OVButton> photoLibBtn_;
    std::shared_ptr<platform::ActivityIndicator> indicatorView_;
    std::shared_ptr<platform::CollectionView> collectionView_;
    std::vector<platform::PhotoAssetRef> imageArr_;
};
