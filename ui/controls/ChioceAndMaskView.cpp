/*
 * Shows one or two wheels of choices taken from a JSON dictionary and reports the confirmed choice
 * through callBack. setDataDic() stores the data and reloads the picker, which then asks this view
 * for its columns, rows and titles. Those answers also fill shared state: numberOfComponents()
 * sets componentNum_, and numberOfRows() fills cityArray_ and tmpArray_, which titleForRow() and
 * done() read. The columns must therefore be counted before the rows, and the first column before
 * the second.
 */
#include "ui/controls/ChioceAndMaskView.h"

#include "foundation/tools/ModelMapping.h"
#include "platform/core/Log.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "ui/extensions/UIView+Frame.h"

namespace {
constexpr std::string_view kChioceAndMaskViewTag = "ui.maskpicker";

// An entry that is no object, or has no usable "name", gives an empty text, so its row stays in
// the wheel with a blank title.
std::string nameOf(const platform::Json& entry) {
    if (!entry.is_object()) return {};
    auto it = entry.find("name");
    return it == entry.end() ? std::string() : orvi::textValue(*it).value_or("");
}

// A missing or malformed "cities" counts as an empty list: the second wheel is then empty and
// done() sends nothing.
std::vector<platform::Json> citiesOf(const platform::Json& entry) {
    if (!entry.is_object()) return {};
    auto it = entry.find("cities");
    if (it == entry.end() || !it->is_array()) return {};
    return std::vector<platform::Json>(it->begin(), it->end());
}

// The sign is tested before the cast, since a row of -1 would otherwise become a huge index. The
// pointer refers into `list` and is good only until that list is refilled.
const platform::Json* at(const std::vector<platform::Json>& list, int64_t row) {
    return row >= 0 && static_cast<size_t>(row) < list.size() ? &list[static_cast<size_t>(row)] : nullptr;
}
}  // namespace

// The tap and the bar items are wired here and not in the constructor, because the weak pointer
// they capture needs a shared_ptr that already owns the view. A strong capture would form a cycle,
// as the view owns the mask and the bar that hold these closures.
std::shared_ptr<ChioceAndMaskView> ChioceAndMaskView::create(platform::Rect frame) {
    auto view = std::make_shared<ChioceAndMaskView>(frame);
    std::weak_ptr<View> weak = view;
    view->maskView()->addGestureRecognizer(
        platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer&) {
            if (auto self = std::static_pointer_cast<ChioceAndMaskView>(weak.lock())) self->tap();
        }));
    // The bar's items reach the view weakly: it owns the bar.
    view->toolBar()->setItems(
        {platform::BarButtonItem::withTitle("取消",
                                            [weak] {
                                                if (auto self = std::static_pointer_cast<ChioceAndMaskView>(
                                                        weak.lock()))
                                                    self->cancel();
                                            }),
         platform::BarButtonItem::flexibleSpace(), platform::BarButtonItem::withTitle("确定", [weak] {
             if (auto self = std::static_pointer_cast<ChioceAndMaskView>(weak.lock())) self->done();
         })});
    return view;
}

ChioceAndMaskView::ChioceAndMaskView(platform::Rect frame) : View(frame) {
    // The order matters: the bar has the same y as the picker and covers its top 44 points, so it
    // has to be added after it, and both after the mask.
    addSubview(maskView());
    addSubview(pickerView());
    addSubview(toolBar());
}

const std::shared_ptr<platform::View>& ChioceAndMaskView::maskView() {
    if (!maskView_) {
        maskView_ = platform::View::create(bounds());
        maskView_->setBackgroundColor(platform::Color::black());
        maskView_->setAlpha(0.6);
    }
    return maskView_;
}

const std::shared_ptr<platform::PickerView>& ChioceAndMaskView::pickerView() {
    if (!pickerView_) {
        pickerView_ = platform::PickerView::create({{0, Frame::h(*this) - 200}, {Frame::w(*this), 200}});
        pickerView_->setBackgroundColor(platform::Color::white());
        pickerView_->setDataSource(this);
        pickerView_->setDelegate(this);
    }
    return pickerView_;
}

const std::shared_ptr<platform::Toolbar>& ChioceAndMaskView::toolBar() {
    if (!toolBar_) {
        auto& picker = *pickerView();
        toolBar_ = platform::Toolbar::create({{0, Frame::y(picker)}, {Frame::w(picker), 44}});
    }
    return toolBar_;
}

void ChioceAndMaskView::setDataDic(platform::Json data) {
    dataDic_ = std::move(data);
    pickerView()->reloadAllComponents();
}

void ChioceAndMaskView::setPickerViewHeight(double height) {
    pickerViewHeight_ = height;
    auto& picker = *pickerView();
    Frame::setY(picker, Frame::h(*this) - height);
    Frame::setH(picker, height);
    // Comes last because it reads the picker's new y. In a view 600 points high, a height of 250
    // puts both the picker and the bar at y 350.
    Frame::setY(*toolBar(), Frame::y(picker));
}

std::vector<platform::Json> ChioceAndMaskView::entries() const {
    auto it = dataDic_.is_object() ? dataDic_.find("compoentDataArray") : dataDic_.end();
    if (!dataDic_.is_object() || it == dataDic_.end() || !it->is_array()) return {};
    return std::vector<platform::Json>(it->begin(), it->end());
}

int64_t ChioceAndMaskView::numberOfComponents(platform::PickerView&) {
    auto it = dataDic_.is_object() ? dataDic_.find("componentNum") : dataDic_.end();
    componentNum_ = dataDic_.is_object() && it != dataDic_.end() ? orvi::integerValue(*it) : 0;
    if (componentNum_ == 1 || componentNum_ == 2) return componentNum_;
    // Empty data, the state of a new view, is no reason for a warning.
    if (!dataDic_.empty())
        platform::logWarn(kChioceAndMaskViewTag, "{} columns: nothing shown", componentNum_);
    return 0;
}

int64_t ChioceAndMaskView::numberOfRows(platform::PickerView& picker, int64_t component) {
    if (componentNum_ == 1) return static_cast<int64_t>(entries().size());
    if (componentNum_ != 2) return 0;
    if (component == 0) {
        cityArray_ = entries();
        return static_cast<int64_t>(cityArray_.size());
    }
    // The second column depends on the row selected in the first and on cityArray_ from the first
    // column's last count. With no valid row there, the column is empty.
    const platform::Json* entry = at(cityArray_, picker.selectedRowInComponent(0));
    tmpArray_ = entry ? citiesOf(*entry) : std::vector<platform::Json>{};
    return static_cast<int64_t>(tmpArray_.size());
}

std::optional<std::string> ChioceAndMaskView::titleForRow(platform::PickerView&, int64_t row,
                                                          int64_t component) {
    // In one column the entry itself is the text; in two columns the title is the entry's "name",
    // read from the lists cached by numberOfRows().
    if (componentNum_ == 1) {
        auto list = entries();
        const platform::Json* text = at(list, row);
        return text ? orvi::textValue(*text) : std::nullopt;
    }
    if (componentNum_ != 2) return std::nullopt;
    const platform::Json* entry = at(component == 0 ? cityArray_ : tmpArray_, row);
    return entry ? std::optional(nameOf(*entry)) : std::nullopt;
}

void ChioceAndMaskView::didSelectRow(platform::PickerView& picker, int64_t, int64_t component) {
    // Makes the picker count column 1 again, which refills tmpArray_ with the cities of the newly
    // selected entry.
    if (componentNum_ == 2 && component == 0) picker.reloadComponent(1);
}

void ChioceAndMaskView::tap() {
    Frame::setY(*this, platform::Screen::main().bounds().height());
}

void ChioceAndMaskView::cancel() {
    tap();
}

void ChioceAndMaskView::done() {
    // Hides first, so the view goes away even when there is no block or nothing to send.
    tap();
    if (!callBack) return;
    auto& picker = *pickerView();
    if (componentNum_ == 1) {
        // The number sent counts from 1: with 甲, 乙, 丙 and 乙 selected, the row is 1 and the block
        // gets 2.
        callBack(picker.selectedRowInComponent(0) + 1);
    } else if (componentNum_ == 2) {
        // Looks the rows up in the cached lists the wheels were filled from, so the choice matches
        // the titles shown.
        const platform::Json* entry = at(cityArray_, picker.selectedRowInComponent(0));
        const platform::Json* city = at(tmpArray_, picker.selectedRowInComponent(1));
        if (!entry || !city) {
            platform::logInfo(kChioceAndMaskViewTag, "nothing chosen: nothing sent");
            return;
        }
        callBack(platform::Json::array({nameOf(*entry), *city}));
    }
}
