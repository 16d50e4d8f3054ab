// One row of the member list: the member's platform icon, the name with a role tag or a raised
// hand, and the controls that act on the member (microphone, stage, brush, chat ban, remove). A
// teacher's row shows the room's member count and, in the teacher style, the room-wide chat ban,
// room-wide mute and video reset instead.
//
// Each press becomes an action code with the member's record for `btnDidBlock`. Remove (0) and
// video reset (6) report at once. The others lock their control for one second, ask the user
// manager for the viewer's own member and report only when the viewer's role allows it, in a later
// turn of the main queue, with the record the row holds then.
#pragma once

#include "live/tools/OVUserSelectStatu.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Action codes shared by the row, the member list and the role controllers.
enum OVMemberAction : int64_t {
    kMemberActionRemove = 0,
    kMemberActionMic = 1,
    kMemberActionStage = 2,
    kMemberActionBrush = 3,
    kMemberActionAllChatBan = 4,
    kMemberActionAllMute = 5,
    kMemberActionVideoReset = 6,
    kMemberActionChatBan = 7,
};

class OVMemberTableViewCell : public platform::TableViewCell {
public:
    using BtnDidBlock = std::function<void(int64_t code, const OVUserSelectStatu& record)>;
    static constexpr const char* kReuseIdentifier = "OVMemberTableViewCell";
    // How long a pressed control stays disabled, in seconds.
    static constexpr double kLockSeconds = 1.0;

    OVMemberTableViewCell();
    std::string className() const override { return "OVMemberTableViewCell"; }

    // The platform icon's image name for a user extension's `sdk` text, or nothing (no icon).
    static std::optional<std::string> platformIconName(const std::string& sdk);
    // Web browsers (sdk 1 or 6): no microphone, brush or stage from the list; listed last.
    static bool isWebClient(const std::string& sdk);
    // Whether a viewer may report `code` on a member's row: the member rule for 1, 2, 3 and 7
    // (teachers; assistants on non-assistants and on their own row), teacher only for 4 and 5,
    // anybody for 0 and 6.
    static bool actionAllowed(int64_t code, const OrviUser& viewer, const OrviUser& member);

    void setIsAllBan(bool on);
    void setIsAllMute(bool on);
    void setShowTeacherStyle(bool on) { showTeacherStyle_ = on; }
    bool isAllBan() const { return isAllBan_; }
    bool isAllMute() const { return isAllMute_; }
    bool showTeacherStyle() const { return showTeacherStyle_; }
    void setBtnDidBlock(BtnDidBlock block) { btnDidBlock_ = std::move(block); }
    bool hasBtnDidBlock() const { return static_cast<bool>(btnDidBlock_); }

    // Shows the record: icon, name, which controls, their states.
    void setModel(const OVUserSelectStatu& model);
    const OVUserSelectStatu& model() const { return model_; }

    void showTeacherBtn();
    void showStudentBtn();
    // Control states and the name line for the record.
    void changImage(const OVUserSelectStatu& model);
    void layoutSubviews() override;

    // The actions of the controls.
    void audioAction() { lockedPress(micBtn, kMemberActionMic); }
    void videoAction() { lockedPress(videoBtn, kMemberActionStage); }
    void grantAction() { lockedPress(authorizeBtn, kMemberActionBrush); }
    void chatBtnAction() { lockedPress(chatBtn, kMemberActionChatBan); }
    void resetVideoAction() { lockedPress(resetVideoBtn, kMemberActionAllChatBan); }
    void allMuteAction() { lockedPress(allMuteBtn, kMemberActionAllMute); }
    void exitBtnAction() { report(kMemberActionRemove); }
    void firstBtnAction() { report(kMemberActionVideoReset); }

    std::shared_ptr<platform::ImageView> headImage;
    std::shared_ptr<platform::Label> userName;
    std::shared_ptr<OVButton> micBtn, videoBtn, authorizeBtn, chatBtn, exitBtn;
    std::shared_ptr<OVButton> resetVideoBtn, allMuteBtn, firstBtn, userCount;

private:
    void showStates(const OVUserSelectStatu& model, const OrviUser& member);
    void report(int64_t code);
    void lockedPress(const std::shared_ptr<OVButton>& button, int64_t code);

    bool showTeacherStyle_ = true;
    bool isAllMute_ = false;
    bool isAllBan_ = false;
    BtnDidBlock btnDidBlock_;
    OVUserSelectStatu model_;
};
