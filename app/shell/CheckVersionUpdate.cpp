/*
 * Decides whether to prompt for an update and owns the prompt while it shows. The check runs in up
 * to two network steps: the store lookup, then the service's minimum build, which is asked for
 * only when the store's version gives no reason to prompt. Each step hands its result to the next
 * through callbacks, and a prompt is due only if the completion runs. Showing one records its
 * store version in the user defaults, which becomes the reference for the next check.
 */
#include "app/shell/CheckVersionUpdate.h"

#include "foundation/catalog/CatalogSupport.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/OVCommonTools.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/net/Settings.h"
#include "platform/net/UrlSession.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"

#include <charconv>

namespace {
constexpr std::string_view kVersionTag = "shell.version";
constexpr double kLookupTimeoutSeconds = 30;

// Compares against the ASCII range directly, so the result does not depend on the locale and
// negative char values need no cast.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Compares two versions with digit runs read as numbers and every other character as itself:
// <0, 0 or >0.
int compareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Each run keeps at least its last digit, so "00" is read as "0" and not as an empty
            // number.
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;  // leading zeros do not count
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            const size_t li = ei - si, lj = ej - sj;
            // Without leading zeros, the longer run is the larger number: in "1.10" against "1.9",
            // two digits beat one. Runs of equal length compare correctly as text. Nothing is
            // converted to an integer, so a very long run cannot overflow.
            if (li != lj) return li < lj ? -1 : 1;
            if (int c = a.compare(si, li, b, sj, lj); c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Reached unless both characters are digits. The unsigned comparison places bytes above
        // 0x7F after ASCII on every platform.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one version is a prefix of the other, the longer one is greater, so "1.2.0" orders
    // after "1.2".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Accepts the minimum as a number or as text, and turns whatever it cannot read into 0. No
// installed build of 0 or more is below that, so an unreadable reply does not cause a prompt.
int64_t minBuildOf(const std::optional<platform::Json>& reply) {
    if (!reply || !reply->is_object()) return 0;
    auto it = reply->find("version_min_code");
    if (it == reply->end()) return 0;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number()) return int64_t(it->get<double>());
    if (it->is_string()) {
        const auto& text = it->get_ref<const std::string&>();
        int64_t value = 0;
        // Only the leading digits matter: "120b" gives 120. Leading blanks, a plus sign or an
        // out-of-range number give 0.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return ec == std::errc() ? value : 0;
    }
    return 0;
}

// The first entry's release notes as rows; a missing text gives no rows.
std::vector<std::string> notesOf(const platform::Json& entry) {
    auto it = entry.find("releaseNotes");
    if (it == entry.end() || !it->is_string()) return {};
    return CheckVersionUpdate::separateToRow(it->get<std::string>());
}

// Decides on the lookup's reply (main thread).
void decide(const platform::Json& reply, const CheckVersionUpdate::Completion& completion) {
    if (!reply.is_object()) return;
    auto results = reply.find("results");
    if (results == reply.end() || !results->is_array()) return;
    std::vector<std::string> versions;
    for (const auto& entry : *results)
        if (entry.is_object())
            if (auto v = entry.find("version"); v != entry.end() && v->is_string())
                versions.push_back(v->get<std::string>());
    if (versions.empty()) {
        platform::logInfo(kVersionTag, "the store knows no version of the app");
        return;
    }
    const std::string store = versions.front();
    const auto& first = results->front();
    const auto rows = first.is_object() ? notesOf(first) : std::vector<std::string>{};
    auto noted = platform::UserDefaults::standardUserDefaults().stringForKey(CheckVersionUpdate::kNoticeKey);
    // The version last prompted for takes precedence over the installed one, so a store version is
    // announced once. With 1.0 installed and 1.2 in the store, the first check prompts and notes
    // 1.2; the next compares 1.2 with 1.2 and goes on to the minimum build.
    const std::string reference = noted ? *noted : OVCommonTools::getAppVersion();
    if (!CheckVersionUpdate::versionlessthan(reference, store)) {
        completion(store, rows);
        return;
    }
    // The values are captured by copy because this function has returned by the time the reply
    // arrives. A build equal to the minimum is accepted. Below it, the prompt is due on each
    // check, whatever version was noted.
    CheckVersionUpdate::fetchMinBuild([store, rows, completion](int64_t minimum) {
        if (CheckVersionUpdate::installedBuild() < minimum) completion(store, rows);
    });
}
}  // namespace

// "2.0" against "1.9.5" gives true and "1.9" against "1.10" gives false. The caller negates the
// result to find a newer store version.
bool CheckVersionUpdate::versionlessthan(const std::string& a, const std::string& b) {
    return a == b || compareVersions(a, b) > 0;
}

std::vector<std::string> CheckVersionUpdate::separateToRow(const std::string& text) {
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        rows.push_back(text.substr(start, at - start));
    // The text after the last line break is always added, so the result is never empty: "a\nb"
    // gives two rows, "a\n" gives "a" and an empty row, and an empty text gives one empty row.
    rows.push_back(text.substr(start));
    return rows;
}

// An unreadable build counts as 0, which is below any positive minimum, so the prompt is then due.
int64_t CheckVersionUpdate::installedBuild() {
    const std::string build = OVCommonTools::getAppBuildVersion();
    int64_t value = 0;
    auto [end, ec] = std::from_chars(build.data(), build.data() + build.size(), value);
    return ec == std::errc() ? value : 0;
}

void CheckVersionUpdate::fetchMinBuild(std::function<void(int64_t)> done) {
    const std::string product = platform::Settings::shared().string("app", "productId", "2");
    OVBasePost::postWithParameters({{"product_id", product}},
                                   OVOutdoorApiManager::shareInstance().chectMinBuildURL(),
                                   [done](std::optional<platform::Json> reply,
                                          std::optional<platform::NetError>) { done(minBuildOf(reply)); });
}

std::string CheckVersionUpdate::storePageUrl() {
    const std::string lookup = platform::Settings::shared().string("app", "storeLookupUrl");
    const std::string id = platform::Settings::shared().string("app", "storeAppId");
    // The store's host: the lookup address without its scheme and path.
    std::string host = lookup;
    // The scheme has to go first: otherwise the search for the path would stop at the slashes of
    // "://" and leave only the scheme's name. An address without a scheme is used from its start.
    if (auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    if (auto path = host.find_first_of("/?#"); path != std::string::npos) host.erase(path);
    return "itms-apps://" + host + "/cn/app/id" + orvi::catalog::percentEncode(id);
}

void CheckVersionUpdate::CheckVerion(Completion completion) {
    auto& settings = platform::Settings::shared();
    const std::string lookup = settings.string("app", "storeLookupUrl");
    if (lookup.empty()) {
        platform::logInfo(kVersionTag, "no store lookup address: no update check");
        return;
    }
    platform::UrlRequest request;
    // Joins the id with "&" when the configured address already has a query, so its own parameters
    // are kept.
    request.url = lookup + (lookup.find('?') == std::string::npos ? "?" : "&") +
                  "id=" + orvi::catalog::percentEncode(settings.string("app", "storeAppId"));
    request.timeoutSeconds = kLookupTimeoutSeconds;
    platform::UrlSession::shared()->start(request, [completion](platform::UrlResult result) {
        if (!result.ok()) {
            platform::logInfo(kVersionTag, "the store lookup failed: {}", result.error().code);
            return;
        }
        const auto& response = result.value();
        if (response.body.empty() || response.status < 200 || response.status >= 300) return;
        // Through the bounded parser: a reply nested without end is refused, not recursed into.
        auto reply = platform::parseJson(response.body);
        if (!reply.ok()) {
            platform::logInfo(kVersionTag, "the store lookup did not answer JSON");
            return;
        }
        // The decision moves to the main thread because the completion may build views. The parsed
        // reply is moved into the closure, which outlives this callback.
        platform::dispatchMain([reply = std::move(reply.value()), completion] { decide(reply, completion); });
    });
}

void CheckVersionUpdate::showAlertView() {
    // The checker must be owned by a shared_ptr; otherwise this reference is empty and no prompt
    // appears. Holding it weakly lets the owner drop the checker while a lookup is running, and
    // the late answer is then ignored.
    std::weak_ptr<CheckVersionUpdate> weak = weak_from_this();
    CheckVerion([weak](const std::string& store, const std::vector<std::string>& rows) {
        auto self = weak.lock();
        // Two overlapping checks can both find a prompt due; the second stops here, leaving the
        // visible prompt and the noted version unchanged.
        if (!self || self->versionUpdateView_) return;
        self->versionUpdateView_ = VersionUpdateVIew::initWith("版本:" + store, rows);
        self->versionUpdateView_->GoTOAppstoreBlock = [] {
            platform::Application::shared().openURL(storePageUrl());
        };
        // The checker owns the view and the view owns this block, so a strong capture would form a
        // cycle and neither would be released.
        self->versionUpdateView_->removeUpdateViewBlock = [weak] {
            if (auto checker = weak.lock()) checker->removeVersionUpdateView();
        };
        platform::UserDefaults::standardUserDefaults().setObject(store, kNoticeKey);
    });
}

// Clearing the pointer is what allows a later check to prompt again. With no prompt present, the
// call changes nothing.
void CheckVersionUpdate::removeVersionUpdateView() {
    if (versionUpdateView_) versionUpdateView_->removeFromSuperview();
    versionUpdateView_ = nullptr;
}
