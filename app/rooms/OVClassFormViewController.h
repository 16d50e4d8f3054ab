// The core the two class forms share (the create form OVCreatUpdateRoomViewController and the edit
// form OVEditeCourseViewController): the column of rows on the form base, the password and price
// switches that exclude each other, the start-time and length pickers, the password and price
// watchers, the eight checks, the request with its progress HUD and the reply. A form adds its
// texts, how it is filled, its request body and its endpoint.
//
// Prices are exact: the price text is digits with at most two decimals, read into integer
// hundredths (D13). Only errorcode 0 is success (D12); a refused, unreadable or failed request
// leaves the form open with its entries, and "完成" is usable again after every outcome.
#pragma once

#include "app/common/LoginParentViewController.h"
#include "app/rooms/OVCreatClassView.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/json/Json.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "ui/controls/OVTextFieldImage.h"
#include "ui/controls/OVTextListView.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ConnectDelegate;

// The form's password field: the eye field whose text starts 10 in (no left view shows).
class OVPasswordCreatRoomTextField : public OVPasswordTextFieldImage {
public:
    static std::shared_ptr<OVPasswordCreatRoomTextField> create(const std::string& placeholder);
    using OVPasswordTextFieldImage::OVPasswordTextFieldImage;
    std::string className() const override { return "OVPasswordCreatRoomTextField"; }
    platform::Rect leftViewRectForBounds(const platform::Rect& bounds) const override;
};

class OVClassFormViewController : public LoginParentViewController, public platform::TextFieldDelegate {
public:
    static constexpr int64_t kMaxPriceHundredths = 5000000;  // 50000 yuan

    ~OVClassFormViewController() override;

    // 1: the paid rows (when the reduced variant is off). Set before the view loads.
    int32_t ishide = 0;

    bool passwordTFShow() const { return passwordTFShow_; }
    bool payShow() const { return payShow_; }
    // The start picked or filled in (seconds since 1970), the length items picked.
    const std::optional<int64_t>& startDate() const { return startDate_; }
    const std::optional<std::string>& hourStr() const { return hourStr_; }
    const std::optional<std::string>& miniteStr() const { return miniteStr_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void close();
    void onSessionOff();
    void changeHasPwd(bool on) { showPassword(on); }
    void changePay(bool on) { showPay(on); }
    void showPassword(bool show);
    void showPay(bool show);
    // Opens the start-time picker / the length picker in the application's window.
    void didBtnAction();
    void didAction();
    // The picker callbacks (what a wheel reports).
    void startPicked(double seconds);
    void lengthPicked(bool hourWheel, const std::string& item);
    // The done button: checks, then the request.
    void creatAction();
    // The request body.
    virtual platform::Json creatInfo() const = 0;

    // ---- Values ---------------------------------------------------------------------------
    // Digits with at most two decimals, 0 … 50000, as hundredths; nothing for any other text.
    static std::optional<int64_t> parsePriceHundredths(std::string_view text);
    // Hundredths as "12.30".
    static std::string priceText(int64_t hundredths);
    // The start written as "MM月dd日 HH时mm分" in the device's time zone.
    static std::string startText(int64_t seconds);
    // A length as "HH时mm分" (whole hours, not wrapped at a day).
    static std::string lengthText(int64_t seconds);
    // The first two characters of a length item as a number (0 when they are none).
    static int64_t itemNumber(const std::optional<std::string>& item);

    // ---- Views (made on first use) -----------------------------------------------------------
    const std::shared_ptr<platform::View>& titleView();
    const std::shared_ptr<OVButton>& backBtn();
    const std::shared_ptr<platform::Label>& titleLB();
    const std::shared_ptr<OVCreatClassView>& roomNameTF();
    const std::shared_ptr<OVCreatClassView>& teacherSpeak();
    const std::shared_ptr<OVTextListView>& addTeacherAssistant();
    const std::shared_ptr<OVTextFieldCreatClassImage>& passTF();
    const std::shared_ptr<platform::Switch>& pwdSwitchBtn();
    const std::shared_ptr<OVPasswordCreatRoomTextField>& passwordTF();
    const std::shared_ptr<OVCreatClassTimeVIew>& openTime();
    const std::shared_ptr<OVCreatClassTimeLongView>& lengthOfClass();
    const std::shared_ptr<OVTextFieldCreatClassImage>& pay();
    const std::shared_ptr<platform::Switch>& paySwitchBtn();
    const std::shared_ptr<OVTextFieldImage>& payTF();
    const std::shared_ptr<platform::Label>& moneyLabel();
    const std::shared_ptr<OVTextFieldCreatClassImage>& videoBtn();
    const std::shared_ptr<platform::Switch>& videoSwitchBtn();
    const std::shared_ptr<platform::Label>& topicLB();
    const std::shared_ptr<OVRedButton>& creatBtn();
    // Whether the paid rows are in the form (decided at load).
    bool hasPaidRows() const { return paidRows_; }

    // TextFieldDelegate: the price field's end of editing; the value fields take no typing.
    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;

protected:
    // ---- What a form adds --------------------------------------------------------------------
    virtual bool isEditForm() const = 0;
    virtual std::string requestUrl() const = 0;
    virtual std::string successText() const = 0;
    virtual std::string emptyTitleText() const = 0;
    virtual std::string badPriceText() const = 0;
    virtual std::string passwordPlaceholder() const = 0;
    // Runs at the end of loading (the create form's speaker, the edit form's record).
    virtual void fill() = 0;
    // Whether the ids the request names can be sent; false refuses the press ("课程不存在").
    virtual bool idsReadable() const { return true; }

    // The common parts of the request.
    int64_t encryption() const;
    // The length in seconds by the picked items (0 while the hour item is "不限时长").
    int64_t pickedLength() const;
    bool lengthPicked() const { return hourStr_ || miniteStr_; }
    platform::Json assistantList() const;
    std::string passwordValue() const;
    // The price field's hundredths (0 when it does not read).
    int64_t priceHundredths() const;
    std::string speakerPhone() const;

    void setStartDate(int64_t seconds) { startDate_ = seconds; }
    void setHourStr(std::optional<std::string> item) { hourStr_ = std::move(item); }

private:
    // A control action that runs `method` on this form while it lives.
    std::function<void(platform::Control&)> action(
        std::function<void(OVClassFormViewController&, platform::Control&)> method);
    void creatLayout();
    void optimeUI();
    void classTextViewUI();
    void placeMoneyLabel();
    void passwordChanged();
    void priceChanged();
    void fail(const std::string& text, const std::shared_ptr<platform::View>& focus);
    void handleReply(const std::optional<platform::Json>& reply);

    bool passwordTFShow_ = false;
    bool payShow_ = false;
    bool paidRows_ = false;
    std::optional<int64_t> startDate_;
    std::optional<std::string> hourStr_, miniteStr_;
    std::weak_ptr<platform::ProgressHUD> hud_;
    std::shared_ptr<ConnectDelegate> listener_;

    std::shared_ptr<platform::View> titleView_;
    std::shared_ptr<OVButton> backBtn_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<OVCreatClassView> roomNameTF_, teacherSpeak_;
    std::shared_ptr<OVTextListView> addTeacherAssistant_;
    std::shared_ptr<OVTextFieldCreatClassImage> passTF_, pay_, videoBtn_;
    std::shared_ptr<platform::Switch> pwdSwitchBtn_, paySwitchBtn_, videoSwitchBtn_;
    std::shared_ptr<OVPasswordCreatRoomTextField> passwordTF_;
    std::shared_ptr<OVCreatClassTimeVIew> openTime_;
    std::shared_ptr<OVCreatClassTimeLongView> lengthOfClass_;
    std::shared_ptr<OVTextFieldImage> payTF_;
    std::shared_ptr<platform::Label> moneyLabel_, topicLB_;
    std::shared_ptr<OVRedButton> creatBtn_;
};
