/*
 * Shows three picker wheels whose lists depend on each other and hands the current choice to a
 * callback. The constructor reads the JSON lists into the full arrays; the filtered arrays then
 * hold just the children of the selected province and city. The wheel callbacks read through
 * list(), so a refill must be followed by a reload of that component. A settled wheel refills the
 * columns to its right, returns them to row 0 and then reports. Subviews are built on first use,
 * and the slide comes before them because the dark layer copies the frame it finds.
 */
#include "ui/popups/RegionPickView.h"

#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

namespace {
constexpr std::string_view kRegionPickViewTag = "ui.region";
constexpr double kPanelHeight = 250;
// Added to the view's height as well as used for the slide: with a screen height of 800 the view
// is 1100 tall, so the panel at 800 to 1050 lies inside its bounds.
constexpr double kSlide = 300;

platform::Size screenSize() {
    return platform::Screen::main().bounds().size;
}

// The entries of a list file that are objects; anything else in the file is left out.
std::vector<platform::Json> entriesOf(const std::string& fileName) {
    std::vector<platform::Json> out;
    auto json = RegionPickView::JsonObject(fileName);
    if (!json) return out;
    if (!json->is_array()) {
        platform::logWarn(kRegionPickViewTag, "{} is not a list", fileName);
        return out;
    }
    for (auto& entry : *json)
        if (entry.is_object()) out.push_back(entry);
    if (out.size() != json->size())
        platform::logWarn(kRegionPickViewTag, "{}: entries that are not objects left out", fileName);
    return out;
}

// A missing key reads as 0, the same value reportSelection() passes for a column without a choice,
// so 0 means "no id" here.
int64_t idOf(const platform::Json& entry, const char* key = "id") {
    auto it = entry.find(key);
    return it == entry.end() ? 0 : orvi::integerValue(*it);
}

std::string regionNameOf(const platform::Json& entry) {
    auto it = entry.find("name");
    return it == entry.end() ? std::string() : orvi::textValue(*it).value_or("");
}

// The entries of `all` whose parent is `parent`, in order.
std::vector<platform::Json> childrenOf(const std::vector<platform::Json>& all, const platform::Json& parent) {
    std::vector<platform::Json> out;
    int64_t id = idOf(parent);
    for (auto& entry : all)
        if (idOf(entry, "parent_id") == id) out.push_back(entry);
    return out;
}
}  // namespace

// The tap is added here and not in the constructor because weak_from_this() yields an empty
// pointer until a shared_ptr owns the view. A view made directly with make_shared has its lists
// but no tap to dismiss it.
std::shared_ptr<RegionPickView> RegionPickView::create() {
    auto view = std::make_shared<RegionPickView>();
    view->initGesture();
    return view;
}

RegionPickView::RegionPickView() {
    platform::Size screen = screenSize();
    setFrame({{0, 0}, {screen.width, screen.height + kSlide}});
    initData();
}

std::optional<platform::Json> RegionPickView::JsonObject(const std::string& fileName) {
    auto path = platform::Bundle::mainBundle().pathForResource(fileName, "");
    if (!path) {
        platform::logWarn(kRegionPickViewTag, "no resource {}", fileName);
        return std::nullopt;
    }
    auto bytes = platform::FileManager::readFile(*path, 16u << 20);
    if (!bytes.ok()) {
        platform::logWarn(kRegionPickViewTag, "cannot read {}", fileName);
        return std::nullopt;
    }
    auto json = platform::parseJson(bytes.value());
    if (!json.ok()) {
        platform::logWarn(kRegionPickViewTag, "{} is not JSON", fileName);
        return std::nullopt;
    }
    return std::move(json).value();
}

// Runs from the constructor, so the filtered lists start out matching row 0 of each wheel. The
// order matters: cities are filtered from the first province and counties from the first of those
// cities, so fillCounties() needs shiArr_ already filled.
void RegionPickView::initData() {
    shengArray_ = entriesOf("sheng.json");
    shiArray_ = entriesOf("shi.json");
    xianArray_ = entriesOf("xian.json");
    shiArr_.clear();
    xianArr_.clear();
    if (!shengArray_.empty()) fillCities(0);
    if (!shiArr_.empty()) fillCounties(0);
}

void RegionPickView::initGesture() {
    // The view holds the recognizer and the recognizer its handler; a shared pointer in the
    // handler would keep the view alive through itself, so it holds a weak one.
    std::weak_ptr<View> weak = weak_from_this();
    addGestureRecognizer(platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<RegionPickView>(weak.lock())) self->dismiss();
    }));
}

// An index past the end empties the list instead of keeping the former province's cities. xianArr_
// is left alone, so a caller must run fillCounties() afterwards.
void RegionPickView::fillCities(size_t province) {
    shiArr_ = province < shengArray_.size() ? childrenOf(shiArray_, shengArray_[province])
                                            : std::vector<platform::Json>{};
}

void RegionPickView::fillCounties(size_t city) {
    xianArr_ = city < shiArr_.size() ? childrenOf(xianArray_, shiArr_[city]) : std::vector<platform::Json>{};
}

const std::shared_ptr<platform::View>& RegionPickView::darkView() {
    if (!darkView_) {
        // Made on first use with the frame of that moment: after the slide y is -300 and the
        // height H + 300, so as a subview the layer spans -300 to H and ends where the panel
        // begins. Calling this accessor before showInView() would fix it at 0 to H + 300 instead.
        darkView_ = platform::View::create(frame());
        darkView_->setBackgroundColor(platform::Color::black());
        darkView_->setAlpha(0.3);
    }
    return darkView_;
}

const std::shared_ptr<platform::View>& RegionPickView::backView() {
    if (!backView_) {
        platform::Size screen = screenSize();
        backView_ = platform::View::create({{0, screen.height}, {screen.width, kPanelHeight}});
        backView_->setBackgroundColor(platform::Color::white());
    }
    return backView_;
}

const std::shared_ptr<platform::PickerView>& RegionPickView::pickerView() {
    if (!pickerView_) {
        pickerView_ = platform::PickerView::create({{0, 50}, {screenSize().width, 200}});
        pickerView_->setDataSource(this);
        pickerView_->setDelegate(this);
        pickerView_->setBackgroundColor(platform::Color::rgb255(240, 239, 245));
        pickerView_->setOpaque(true);
    }
    return pickerView_;
}

const std::shared_ptr<platform::Button>& RegionPickView::cancelBtn() {
    if (!cancelBtn_) {
        cancelBtn_ = platform::Button::create(platform::ButtonType::System, {{0, 0}, {60, 50}});
        cancelBtn_->setTitle("取消");
        cancelBtn_->setTitleColor(Extend::colorWithHexString("666666"));
        // Cancel just dismisses: addressStr_ keeps its former value, but choices already reported
        // by settled wheels are not taken back.
        cancelBtn_->addTarget(this, &RegionPickView::dismiss, platform::ControlEventTouchUpInside);
    }
    return cancelBtn_;
}

const std::shared_ptr<platform::Button>& RegionPickView::DetermineBtn() {
    if (!determineBtn_) {
        determineBtn_ =
            platform::Button::create(platform::ButtonType::System, {{screenSize().width - 60, 0}, {60, 50}});
        determineBtn_->setTitle("确定");
        determineBtn_->setTitleColor(Extend::colorWithHexString("CD3131"));
        determineBtn_->addTarget(this, &RegionPickView::determineBtnAction,
                                 platform::ControlEventTouchUpInside);
    }
    return determineBtn_;
}

const std::shared_ptr<platform::Label>& RegionPickView::addressLb() {
    if (!addressLb_) {
        addressLb_ = platform::Label::create({{50, 0}, {screenSize().width - 100, 50}});
        addressLb_->setText("所在地区");
        addressLb_->setFont(platform::Font::systemFont(16));
        addressLb_->setTextAlignment(platform::TextAlignment::Center);
    }
    return addressLb_;
}

void RegionPickView::showWithView(const std::shared_ptr<platform::View>& view) {
    initView(view);
}

void RegionPickView::initView(const std::shared_ptr<platform::View>& view) {
    showInView(view);
    // The dark layer takes the picker's frame as it stands after the slide, in its own coordinates.
    addSubview(darkView());
    addSubview(backView());
    backView()->addSubview(cancelBtn());
    backView()->addSubview(DetermineBtn());
    backView()->addSubview(addressLb());
    backView()->addSubview(pickerView());
}

void RegionPickView::showInView(const std::shared_ptr<platform::View>& view) {
    platform::animateWithDuration(0.3, [this] { setCenter({center().x, center().y - kSlide}); });
    if (view) view->addSubview(shared_from_this());
}

void RegionPickView::dismiss() {
    std::weak_ptr<View> weak = weak_from_this();
    platform::animateWithDuration(
        0.3,
        [this] {
            setCenter({center().x, center().y + kPanelHeight});
        },
        [weak](bool) {
            // The completion runs after the slide, when the view may be gone, hence the weak
            // pointer; the locked one keeps the view alive while it takes itself out of its
            // parent.
            if (auto self = weak.lock()) self->removeFromSuperview();
        });
}

const std::vector<platform::Json>* RegionPickView::list(int64_t component) const {
    switch (component) {
        case 0:
            return &shengArray_;
        case 1:
            return &shiArr_;
        case 2:
            return &xianArr_;
        default:
            return nullptr;
    }
}

int64_t RegionPickView::numberOfRows(platform::PickerView&, int64_t component) {
    auto* l = list(component);
    return l ? static_cast<int64_t>(l->size()) : 0;
}

std::optional<std::string> RegionPickView::titleForRow(platform::PickerView&, int64_t row,
                                                       int64_t component) {
    auto* l = list(component);
    if (!l || row < 0 || static_cast<size_t>(row) >= l->size()) return std::nullopt;
    return regionNameOf((*l)[static_cast<size_t>(row)]);
}

std::shared_ptr<platform::View> RegionPickView::viewForRow(platform::PickerView& picker, int64_t row,
                                                           int64_t component,
                                                           std::shared_ptr<platform::View> reusing) {
    // A null view, or one that is not a Label, leads to a new label. The look is set once there,
    // while the text is set on each call because a reused label still carries another row's text.
    auto label = platform::as<platform::Label>(reusing);
    if (!label) {
        label = platform::Label::create();
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setBackgroundColor(platform::Color::clear());
        label->setFont(platform::Font::systemFont(16));
        label->setAdjustsFontSizeToFitWidth(true);  // "香港特别行政区" shrinks to its column
        label->setMinimumScaleFactor(0.5);
    }
    label->setText(titleForRow(picker, row, component).value_or(""));
    return label;
}

void RegionPickView::didSelectRow(platform::PickerView& picker, int64_t row, int64_t component) {
    if (component == 0) {
        fillCities(static_cast<size_t>(row));
        picker.selectRow(0, 1, false);
        picker.reloadComponent(1);
        // Must follow fillCities(), as it takes the first of the new cities; with no cities it
        // empties the county list.
        fillCounties(0);
        picker.selectRow(0, 2, false);
        picker.reloadComponent(2);
    } else if (component == 1) {
        fillCounties(static_cast<size_t>(row));
        picker.selectRow(0, 2, false);
        picker.reloadComponent(2);
    }
    // Comes last because reportSelection() reads the rows back from the picker, where the wheels
    // to the right of the changed one have by now been reset to 0.
    if (determineBtnBlock_) reportSelection();
}

// Callers check that the block is set, since calling an empty std::function throws. Rows come from
// the picker and entries from the same lists the wheels show: a city without counties, for
// example, reports the province and city ids, then 0 and an empty county name.
void RegionPickView::reportSelection() {
    auto& p = *pickerView();
    int64_t province = p.selectedRowInComponent(0), city = p.selectedRowInComponent(1),
            county = p.selectedRowInComponent(2);
    if (province < 0 || static_cast<size_t>(province) >= shengArray_.size()) return;  // no provinces
    auto at = [](const std::vector<platform::Json>& l, int64_t row) -> const platform::Json* {
        return row >= 0 && static_cast<size_t>(row) < l.size() ? &l[static_cast<size_t>(row)] : nullptr;
    };
    const platform::Json& sheng = shengArray_[static_cast<size_t>(province)];
    const platform::Json* shi = at(shiArr_, city);
    const platform::Json* xian = at(xianArr_, county);
    determineBtnBlock_(idOf(sheng), shi ? idOf(*shi) : 0, xian ? idOf(*xian) : 0, regionNameOf(sheng),
                       shi ? regionNameOf(*shi) : "", xian ? regionNameOf(*xian) : "");
}

void RegionPickView::determineBtnAction(platform::Button&) {
    auto& p = *pickerView();
    int64_t province = p.selectedRowInComponent(0);
    // Without a valid province addressStr_ stays as it was and nothing is reported, yet the view
    // is still dismissed.
    if (province >= 0 && static_cast<size_t>(province) < shengArray_.size()) {
        auto name = [&](const std::vector<platform::Json>& l, int64_t row) {
            return row >= 0 && static_cast<size_t>(row) < l.size() ? regionNameOf(l[static_cast<size_t>(row)])
                                                                   : "";
        };
        // Set before the block runs, so the block can already read the new addressStr(). The names
        // 广东省, 深圳市 and 南山区 give 广东省深圳市南山区; an empty column adds nothing.
        addressStr_ = regionNameOf(shengArray_[static_cast<size_t>(province)]) +
                      name(shiArr_, p.selectedRowInComponent(1)) +
                      name(xianArr_, p.selectedRowInComponent(2));
        if (determineBtnBlock_) reportSelection();
    }
    dismiss();
}
