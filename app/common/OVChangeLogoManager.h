// The reduced-variant switch: one flag for the whole process. NO when the holder is made; the
// application turns it on at every launch, before the first root is built, and nothing turns it
// off again. With YES the app runs in its reduced variant (two tabs, no WeChat sign-in, …); each
// screen that reads it says what it does for each value. Main thread only.
#pragma once

class OVChangeLogoManager {
public:
    // The one holder, made on first use (thread-safe).
    static OVChangeLogoManager& shareInstance();

    bool isChange() const { return isChange_; }
    void setIsChange(bool on) { isChange_ = on; }

    OVChangeLogoManager(const OVChangeLogoManager&) = delete;
    OVChangeLogoManager& operator=(const OVChangeLogoManager&) = delete;

private:
    OVChangeLogoManager() = default;  // initPrivate: NO
    bool isChange_ = false;
};
