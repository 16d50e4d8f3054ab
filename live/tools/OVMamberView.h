// The member list: a pop-up over the room with one row per member. Teachers and assistants form the
// first group (teachers in reverse of their given order, then assistants); everybody else the
// second, raised hands first, then members on stage, then the rest, then web clients, each part by
// descending numeric user id. Row actions go, with the member's record and the row, to
// `actionBlock`; the table reloads after each. The list sends nothing itself.
#pragma once

#include "live/tools/OVMemberTableViewCell.h"
#include "live/tools/OVUserSelectStatu.h"
#include "platform/ui/TableView.h"
#include "ui/popups/OVPopShadowView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class OVMamberView : public OVPopShadowView,
                     public platform::TableViewDataSource,
                     public platform::TableViewDelegate {
public:
    // The tag the room controllers find an open list by.
    static constexpr int64_t kViewTag = 2000;
    using ActionBlock =
        std::function<void(int64_t code, const OVUserSelectStatu& record, OVMemberTableViewCell& row)>;
    using DidSelectBlock = std::function<void(const OVUserSelectStatu& record)>;

    explicit OVMamberView(platform::Rect frame = {});
    static std::shared_ptr<OVMamberView> initWithFrame(platform::Rect frame = {});
    std::string className() const override { return "OVMamberView"; }

    // Regroups the members and reloads.
    void setDataSource(const std::vector<OVUserSelectStatu>& members);
    // The count shown as "%ld人" in the teacher rows, from the next reload on.
    void setNum(int64_t num) { num_ = num; }
    void setUserNum(int64_t num) { num_ = num; }
    int64_t num() const { return num_; }
    void setAllChatBan(bool allBan, bool allMute);
    void setShowTeacherStyle(bool on) { showTeacherStyle_ = on; }
    bool showTeacherStyle() const { return showTeacherStyle_; }
    bool isAllBan() const { return isAllBan_; }
    bool isAllMute() const { return isAllMute_; }
    void setActionBlock(ActionBlock block) { actionBlock_ = std::move(block); }
    void setDidSelectBlock(DidSelectBlock block) { didSelectBlock_ = std::move(block); }
    void setLoadMoreBlock(std::function<void()> block) { loadMoreBlock_ = std::move(block); }
    void loadMore();

    // Members by descending user id (the id's leading digits as a 32-bit number, saturated).
    static std::vector<OVUserSelectStatu> sortArr(const std::vector<OVUserSelectStatu>& members);
    // How far below the list's top its panel starts, for the main screen and device type.
    static double panelTop(double screenWidth, double screenHeight, const std::string& deviceType);

    const std::vector<OVUserSelectStatu>& teacherGroup() const { return teacherGroup_; }
    const std::vector<OVUserSelectStatu>& studentGroup() const { return studentGroup_; }
    const std::shared_ptr<platform::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::View>& backGroundView() const { return backGroundView_; }

    void subViewLayout() override { layout(); }
    void changeLayoutAnimate() override;

    int64_t numberOfSections(platform::TableView&) override;
    int64_t numberOfRows(platform::TableView&, int64_t section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&,
                                                        platform::IndexPath ip) override;
    double heightForRow(platform::TableView&, platform::IndexPath) override { return 40; }
    double heightForHeader(platform::TableView&, int64_t section) override;
    void didSelectRow(platform::TableView&, platform::IndexPath ip) override;
    void scrollViewDidScroll(platform::ScrollView&) override;

private:
    void layout();
    const std::vector<OVUserSelectStatu>& group(int64_t section) const;

    bool showTeacherStyle_ = true;
    bool isLoading_ = false;
    bool isAllMute_ = true;
    bool isAllBan_ = true;
    int64_t num_ = 0;
    ActionBlock actionBlock_;
    DidSelectBlock didSelectBlock_;
    std::function<void()> loadMoreBlock_;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::View> backGroundView_;
    std::vector<OVUserSelectStatu> teacherGroup_;
    std::vector<OVUserSelectStatu> studentGroup_;
};
