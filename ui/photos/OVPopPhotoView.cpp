/*
 * Shows a strip with a horizontal row of recent photos and a button for opening the library, and
 * reports the user's choice through two blocks. The constructor builds the subviews and loads the
 * asset list; subViewLayout and changeLayoutAnimate add the constraints in separate calls. The
 * row's cells and the selection handler index the same imageArr_ and load their pictures through
 * getImageWithAsset. Both the button and a picked photo end in hidden().
 */
#include "ui/photos/OVPopPhotoView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Touch.h"
#include "ui/photos/OVPhotoTools.h"

using platform::ConstraintMaker;
using platform::LayoutAttribute;

// Created on first use and then kept, so a reused cell keeps one image view and only its picture
// changes. It is added to the content view before its constraints, which refer to that view.
const std::shared_ptr<platform::ImageView>& OVPopPhotoCollectionViewCell::imageBKG() {
    if (!imageBKG_) {
        imageBKG_ = platform::ImageView::create();
        imageBKG_->setUserInteractionEnabled(true);
        contentView()->addSubview(imageBKG_);
        imageBKG_->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(contentView()); });
    }
    return imageBKG_;
}

std::shared_ptr<OVPopPhotoView> OVPopPhotoView::initWithFrame(platform::Rect frame) {
    return std::make_shared<OVPopPhotoView>(frame);
}

// The order matters: setCollection creates collectionView_, which getImages then uses for the
// indicator and the reload.
OVPopPhotoView::OVPopPhotoView(platform::Rect frame) : OVPopShadowView(frame) {
    addSubview(backView());
    backView()->addSubview(photoLibBtn());
    setCollection();
    getImages();
}

// Like the other lazy getters here, it creates the view once and returns the same one afterwards,
// so the constructor and subViewLayout can both call it.
const std::shared_ptr<platform::View>& OVPopPhotoView::backView() {
    if (!backView_) {
        backView_ = platform::View::create();
        backView_->setBackgroundColor(Extend::colorWithHexString("f4f4f4"));
    }
    return backView_;
}

const std::shared_ptr<OVButton>& OVPopPhotoView::photoLibBtn() {
    if (!photoLibBtn_) {
        photoLibBtn_ = OVButton::initWithTarget(this, &OVPopPhotoView::photoLibBtnAction);
        photoLibBtn_->setTitle("打开设备上的图片", platform::ControlStateNormal);
        photoLibBtn_->titleLabel()->setFont(platform::Font::systemFont(16));
        photoLibBtn_->setTitleColor(Extend::colorWithHexString("333333"), platform::ControlStateNormal);
        photoLibBtn_->setImage(Util::setImageName("手机photo"), platform::ControlStateNormal);
        photoLibBtn_->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Left);
        photoLibBtn_->setBackgroundColor(platform::Color::white());
        // Read after the image is set, since the title inset is computed from the image view's
        // frame. An image at x 10 and 30 wide gives a left inset of 10 + 30 + 20 = 60. The frame
        // is read only this once, so a later change of image leaves the insets as they are.
        const platform::Rect image = photoLibBtn_->imageView()->frame();
        photoLibBtn_->setTitleEdgeInsets({5, image.origin.x + image.size.width + 20, 5, 10});
        photoLibBtn_->setImageEdgeInsets({5, 10, 5, 0});
    }
    return photoLibBtn_;
}

const std::shared_ptr<platform::ActivityIndicator>& OVPopPhotoView::indicatorView() {
    if (!indicatorView_)
        indicatorView_ = platform::ActivityIndicator::create(platform::ActivityIndicatorStyle::Gray);
    return indicatorView_;
}

void OVPopPhotoView::setCollection() {
    auto layout = platform::CollectionViewFlowLayout::create();
    layout->scrollDirection = platform::CollectionViewScrollDirection::Horizontal;
    layout->minimumLineSpacing = 10;
    layout->minimumInteritemSpacing = 10;
    layout->itemSize = kItemSize;
    layout->sectionInset = {0, 0, 0, 0};
    collectionView_ = platform::CollectionView::create({}, layout);
    collectionView_->setDelegate(this);
    collectionView_->setDataSource(this);
    collectionView_->setBackgroundColor(Extend::colorWithHexString("f4f4f4"));
    // cellForItem casts dequeued cells to this class without a check, so the identifier must stay
    // registered with it.
    collectionView_->registerCell(OVPopPhotoCollectionViewCell::kReuseIdentifier,
                                  [] { return std::make_shared<OVPopPhotoCollectionViewCell>(); });
    backView()->addSubview(collectionView_);
}

void OVPopPhotoView::getImages() {
    auto indicator = indicatorView();
    // Added to the collection view first, because the constraints below tie the indicator to it.
    collectionView_->addSubview(indicator);
    indicator->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{44, 44});
        make.center().equalTo(collectionView_);
    });
    indicator->startAnimating();
    // The fetch answers on this thread before the next line runs, so the indicator can be stopped
    // right away. Only asset references are loaded here; the pictures are requested cell by cell.
    imageArr_ = OVPhotoTools::sharePhotoTool().getAllAssetInPhotoAblumWithAscending(false);
    indicator->stopAnimating();
    indicator->removeFromSuperview();
    // Needed after imageArr_ is replaced, so that the item count and the cells follow the new
    // list.
    collectionView_->reloadData();
}

// Pins the strip to the bottom and stacks its content upwards: a 16 point margin, the 40 point
// button, a 10 point gap, then the row up to 10 points below the top. The row gets what is left,
// the strip height less 76; a strip of 200 would leave 124.
void OVPopPhotoView::subViewLayout() {
    auto back = backView();
    back->makeConstraints([&](ConstraintMaker& make) {
        make.bottom().leading().trailing().equalTo(*this);
        make.height().equalTo(kStripHeight);
    });
    photoLibBtn()->makeConstraints([&](ConstraintMaker& make) {
        make.height().equalTo(40);
        make.bottom().equalTo(back).offset(-16);
        make.leading().equalTo(back).offset(10);
        make.trailing().equalTo(back).offset(-10);
    });
    collectionView_->makeConstraints([&](ConstraintMaker& make) {
        make.leading().top().equalTo(back).offset(10);
        make.trailing().equalTo(back).offset(-10);
        make.bottom().equalTo(photoLibBtn(), LayoutAttribute::Top).offset(-10);
    });
}

void OVPopPhotoView::changeLayoutAnimate() {
    auto container = superview();
    // The constraints refer to the superview, so nothing happens until the view has been added to
    // one.
    if (!container) return;
    makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(container); });
    // Applies the new constraints at once instead of at the next layout pass.
    container->layoutIfNeeded();
}

void OVPopPhotoView::photoLibBtnAction() {
    if (didLibraryBlock) didLibraryBlock();
    hidden();
}

platform::Size OVPopPhotoView::getSizeWithAsset(const platform::PhotoAsset& asset) {
    return {double(asset.pixelWidth), double(asset.pixelHeight)};
}

void OVPopPhotoView::getImageWithAsset(
    const platform::PhotoAssetRef& asset,
    std::function<void(std::shared_ptr<platform::Image>, const platform::ImageRequestInfo&)> completion) {
    if (!asset) return;
    // requestImageForAsset takes its target from the screen width and ignores the size passed
    // here, so the small cells also ask for screen-wide pictures.
    OVPhotoTools::sharePhotoTool().requestImageForAsset(
        asset, getSizeWithAsset(*asset), platform::ImageRequestResizeMode::Fast, std::move(completion));
}

int64_t OVPopPhotoView::numberOfItems(platform::CollectionView&, int64_t) {
    return int64_t(imageArr_.size());
}

std::shared_ptr<platform::CollectionViewCell> OVPopPhotoView::cellForItem(platform::CollectionView& view,
                                                                          platform::IndexPath ip) {
    auto cell = std::static_pointer_cast<OVPopPhotoCollectionViewCell>(
        view.dequeueReusableCell(OVPopPhotoCollectionViewCell::kReuseIdentifier, ip));
    // An index outside the list still gets a cell, just without a picture request.
    if (ip.item() >= 0 && size_t(ip.item()) < imageArr_.size()) {
        // Weak, so a pending request does not keep a cell alive; if the cell is gone, the picture
        // is dropped.
        std::weak_ptr<OVPopPhotoCollectionViewCell> weakCell = cell;
        getImageWithAsset(imageArr_[size_t(ip.item())], [weakCell](std::shared_ptr<platform::Image> image,
                                                                   const platform::ImageRequestInfo&) {
            auto c = weakCell.lock();
            if (!c) return;
            c->imageBKG()->setImage(std::move(image));
            c->layoutIfNeeded();  // the image view fills the cell
        });
    }
    return cell;
}

void OVPopPhotoView::didSelectItem(platform::CollectionView&, platform::IndexPath ip) {
    if (ip.item() < 0 || size_t(ip.item()) >= imageArr_.size()) return;
    // shared_from_this needs the view to be owned by a shared_ptr, as initWithFrame provides. The
    // weak copy lets the view go away while the picture loads.
    std::weak_ptr<OVPopPhotoView> weak = std::static_pointer_cast<OVPopPhotoView>(shared_from_this());
    // The picture is requested again rather than taken from the cell. A cancelled or failed
    // request does not reach this block, so the view then stays open and nothing is reported.
    getImageWithAsset(imageArr_[size_t(ip.item())],
                      [weak](std::shared_ptr<platform::Image> image, const platform::ImageRequestInfo&) {
                          auto self = weak.lock();
                          if (!self) return;
                          if (self->didLibrarySelectImageBlock)
                              self->didLibrarySelectImageBlock(std::move(image));
                          self->hidden();
                      });
}

bool OVPopPhotoView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                                         const platform::Touch& touch) {
    // Climbs from the touched view, since a touch usually lands on the image view inside a cell.
    // Refusing touches within cells leaves them to the collection view's selection; others, and
    // those whose view is gone, are decided by the base class.
    for (auto v = touch.view.lock(); v; v = v->superview())
        if (dynamic_cast<platform::CollectionViewCell*>(v.get())) return false;
    return OVPopShadowView::gestureRecognizerShouldReceiveTouch(recognizer, touch);
}
