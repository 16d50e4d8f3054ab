// The update check. The store's record of the app is looked up (settings "app"."storeLookupUrl"
// with "?id=" and "app"."storeAppId"; no address: no lookup). A store version newer than the one
// last prompted for ("VersionUpdateNotice", else the installed short version) brings up the
// prompt with its release notes; otherwise the service's minimum build ("update/version/compare.do",
// "version_min_code") does when the installed build is below it. A failed, empty, non-JSON or
// entry-less lookup ends the check silently; a reply without a minimum counts as 0. A checker
// holds at most one prompt; the store version of a prompt is kept under "VersionUpdateNotice".
//
//   auto checker = std::make_shared<CheckVersionUpdate>();   // kept by its owner
//   checker->showAlertView();
#pragma once

#include "app/shell/VersionUpdateVIew.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CheckVersionUpdate : public std::enable_shared_from_this<CheckVersionUpdate> {
public:
    static constexpr const char* kNoticeKey = "VersionUpdateNotice";
    using Completion =
        std::function<void(const std::string& storeVersion, const std::vector<std::string>& rows)>;

    void showAlertView();
    // Runs `completion` on the main thread when a prompt is due.
    static void CheckVerion(Completion completion);
    // YES when a equals b or a orders after b (digit runs compared as numbers): a is not older.
    static bool versionlessthan(const std::string& a, const std::string& b);
    static std::vector<std::string> separateToRow(const std::string& text);
    void removeVersionUpdateView();

    const std::shared_ptr<VersionUpdateVIew>& versionUpdateView() const { return versionUpdateView_; }

    // The store page of the app ("itms-apps" on the lookup's host, "/cn/app/id" and the id).
    static std::string storePageUrl();
    // Asks the service for the lowest build it accepts; `done` gets it (0 for a failure or a
    // reply without it) on the main thread.
    static void fetchMinBuild(std::function<void(int64_t)> done);
    // The installed build number (0 when it is not a number).
    static int64_t installedBuild();

private:
    std::shared_ptr<VersionUpdateVIew> versionUpdateView_;
};
