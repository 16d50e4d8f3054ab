// Rows of an account-detail list and a header with a background picture, a round avatar and a
// name. No screen lists them yet.
//
//   auto model = MineDeatilModel::detailModelWithDic({{"title", "昵称"}, {"image", ""}, {"desc", "a"}});
//   auto cell = MineDetailCell::create(MineDetailCell::getReuseIdentifier(model));
//   cell->setCellModel(model);      // row height: MineDetailCell::getCellHeight(model)
//
// Styles by the record: a picture ("mineDetailCellWithImage", 74 high) unless `image` is the
// empty text; else the value with an arrow ("mineDetailCellNormal", 44) or without one
// ("mineDetailCellWithNoAccessory", 44). A cell made with another identifier has no content and
// shows only the title.
#pragma once

#include "platform/json/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

struct MineDeatilModel {
    std::string title;
    std::optional<std::string> image;  // a picture's URL; "" no picture, absent counts as one
    std::string desc;
    bool isAccessory = false;

    // The record of a JSON object (other keys, and values of another type, ignored).
    static MineDeatilModel detailModelWithDic(const platform::Json& dic);
};

class MineDetailCell : public platform::TableViewCell {
public:
    static constexpr const char* kWithImage = "mineDetailCellWithImage";
    static constexpr const char* kNormal = "mineDetailCellNormal";
    static constexpr const char* kNoAccessory = "mineDetailCellWithNoAccessory";

    static std::string getReuseIdentifier(const MineDeatilModel& model);
    static double getCellHeight(const MineDeatilModel& model);

    static std::shared_ptr<MineDetailCell> create(const std::string& reuseIdentifier);
    explicit MineDetailCell(const std::string& reuseIdentifier);
    std::string className() const override { return "MineDetailCell"; }

    const std::shared_ptr<platform::Label>& titleLabel();
    const std::shared_ptr<platform::Label>& descLabel();
    const std::shared_ptr<platform::ImageView>& iconImageView();
    const std::optional<MineDeatilModel>& cellModel() const { return model_; }
    void setCellModel(const MineDeatilModel& model);

private:
    void build();

    std::optional<MineDeatilModel> model_;
    std::shared_ptr<platform::Label> titleLabel_, descLabel_;
    std::shared_ptr<platform::ImageView> iconImageView_;
};

class UISelfHeadView : public platform::View {
public:
    static std::shared_ptr<UISelfHeadView> create(platform::Rect frame);
    explicit UISelfHeadView(platform::Rect frame) : platform::View(frame) {}
    std::string className() const override { return "UISelfHeadView"; }

    std::shared_ptr<platform::ImageView> headBKG() const { return headBKG_.lock(); }
    std::shared_ptr<platform::ImageView> headImage() const { return headImage_.lock(); }
    std::shared_ptr<platform::Label> name() const { return name_.lock(); }

    // Loads the avatar ("avatar" until it arrives) and shows the name.
    void setImage(const std::string& url, const std::string& name);
    // The avatar's and the name's alpha; the background keeps its own.
    void setNameWithHeadAlpha(double alpha);

private:
    void setupPage();

    std::weak_ptr<platform::ImageView> headBKG_, headImage_;
    std::weak_ptr<platform::Label> name_;
};
