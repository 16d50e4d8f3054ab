// A bottom picker over a dimming mask with a tool bar "取消" / "确定", fed by a small dictionary:
//   {"componentNum": 1, "compoentDataArray": ["甲", "乙", "丙"]}                 one column of texts
//   {"componentNum": "2", "compoentDataArray": [{"name": "广东", "cities": [{"name": "广州"}, …]}, …]}
// "确定" hides the view (moves it below the screen) and hands the choice to the block: one column,
// the selected row + 1 (0 for an empty column); two columns, [the first entry's name, the chosen
// city dictionary]. A tap on the mask or "取消" only hides it. A column count other than 1 or 2
// shows no wheels and sends nothing; two columns with nothing to choose send nothing.
//
//   auto chooser = ChioceAndMaskView::create(container->bounds());
//   chooser->setDataDic(data);
//   chooser->callBack = [](const platform::Json& choice) { … };
//   container->addSubview(chooser);
#pragma once

#include "platform/json/Json.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

class ChioceAndMaskView : public platform::View,
                          public platform::PickerViewDataSource,
                          public platform::PickerViewDelegate {
public:
    static std::shared_ptr<ChioceAndMaskView> create(platform::Rect frame);
    explicit ChioceAndMaskView(platform::Rect frame);
    std::string className() const override { return "ChioceAndMaskView"; }

    std::function<void(const platform::Json& choice)> callBack;

    const platform::Json& dataDic() const { return dataDic_; }
    // Stores the data and reloads every column.
    void setDataDic(platform::Json data);

    double pickerViewHeight() const { return pickerViewHeight_; }
    // The picker keeps its bottom at the view's bottom with this height; the bar stands on its top.
    void setPickerViewHeight(double height);

    const std::shared_ptr<platform::View>& maskView();
    const std::shared_ptr<platform::Toolbar>& toolBar();
    const std::shared_ptr<platform::PickerView>& pickerView();
    int64_t componentNum() const { return componentNum_; }
    const std::vector<platform::Json>& cityArray() const { return cityArray_; }
    const std::vector<platform::Json>& tmpArray() const { return tmpArray_; }

    // Hide: the view's y becomes the main screen's height at once; it stays in its superview.
    void tap();
    void cancel();
    void done();

    int64_t numberOfComponents(platform::PickerView&) override;
    int64_t numberOfRows(platform::PickerView&, int64_t component) override;
    std::optional<std::string> titleForRow(platform::PickerView&, int64_t row, int64_t component) override;
    void didSelectRow(platform::PickerView&, int64_t row, int64_t component) override;

private:
    // The entries of "compoentDataArray" (nothing when it is not a list).
    std::vector<platform::Json> entries() const;

    platform::Json dataDic_ = platform::Json::object();
    double pickerViewHeight_ = 0;
    std::shared_ptr<platform::View> maskView_;
    std::shared_ptr<platform::Toolbar> toolBar_;
    std::shared_ptr<platform::PickerView> pickerView_;
    int64_t componentNum_ = 0;
    std::vector<platform::Json> cityArray_, tmpArray_;
};
