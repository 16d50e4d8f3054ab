/*
 * Runs the single application object: it moves through three states, tells a delegate of each
 * state change before posting the matching notification, and answers which URLs can be opened.
 * launch() stores the delegate and then calls setState(), which repeats step() until the target is
 * reached. The URL records, scheme table, handler and exit hook are shared under `mu_`, and stored
 * callbacks run only after it is released. The delegate and the state have no lock. Orientation
 * and windows are not stored here but asked of Screen and Window.
 */
#include "platform/ui/Application.h"

#include "platform/core/Log.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform {

namespace {
// The scheme of a URL in lower case ("" when there is none).
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string s = url.substr(0, colon);
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
}  // namespace

Application& Application::shared() {
    static Application app;
    return app;
}

Application::Application() {
    reset();
}

// The constructor runs this while shared() is still initialising its static, so nothing called
// from here may call shared() again.
void Application::reset() {
    delegate_.reset();
    state_ = ApplicationState::Inactive;
    idleTimerDisabled_.store(false);
    {
        std::lock_guard lock(mu_);
        opened_.clear();
        queried_.clear();
        schemes_ = {{"http", true}, {"https", true}, {"app-settings", true}};
        handler_ = nullptr;
        exitHook_ = nullptr;
    }
    Screen::main().setOrientation(InterfaceOrientation::Portrait);
}

bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const UserInfo& launchOptions) {
    delegate_ = std::move(delegate);
    // The local copy keeps the delegate alive if its own callback replaces it through
    // setDelegate().
    auto keep = delegate_;
    bool ok = keep ? keep->didFinishLaunching(*this, launchOptions) : true;
    NotificationCenter::defaultCenter().post(kApplicationDidFinishLaunchingNotification, this, launchOptions);
    // The application becomes active even when the delegate answered false; only the return value
    // carries that answer.
    setState(ApplicationState::Active);
    return ok;
}

void Application::setState(ApplicationState to) {
    // Active and background are two steps apart, through inactive.
    while (state_ != to) {
        // `state_` is read again on every pass, so if a callback moves the state itself, the loop
        // still carries on from there towards `to`.
        if (state_ == ApplicationState::Inactive)
            step(to);
        else
            step(ApplicationState::Inactive);
    }
}

void Application::step(ApplicationState to) {
    auto keep = delegate_;  // a callback may replace the delegate
    ApplicationState from = state_;
    // Set before the callbacks, so applicationState() already answers the new state inside them,
    // even in the "will" ones.
    state_ = to;
    const char* name = nullptr;
    if (from == ApplicationState::Active) {
        if (keep) keep->willResignActive(*this);
        name = kApplicationWillResignActiveNotification;
    } else if (from == ApplicationState::Background) {
        if (keep) keep->willEnterForeground(*this);
        name = kApplicationWillEnterForegroundNotification;
    } else if (to == ApplicationState::Active) {
        if (keep) keep->didBecomeActive(*this);
        name = kApplicationDidBecomeActiveNotification;
    } else {
        if (keep) keep->didEnterBackground(*this);
        name = kApplicationDidEnterBackgroundNotification;
    }
    NotificationCenter::defaultCenter().post(name, this);
}

void Application::terminate() {
    auto keep = delegate_;
    if (keep) keep->willTerminate(*this);
    NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification, this);
}

void Application::exit(int status) {
    ExitHook hook;
    {
        // The hook is copied out and called unlocked; `mu_` is not recursive, so a hook that calls
        // setExitHook() would otherwise deadlock.
        std::lock_guard lock(mu_);
        hook = exitHook_;
    }
    if (hook) {
        hook(status);
        return;
    }
    std::exit(status);
}

void Application::setExitHook(ExitHook hook) {
    std::lock_guard lock(mu_);
    exitHook_ = std::move(hook);
}

bool Application::openURL(const std::string& url, std::function<void(bool)> completion) {
    URLHandler handler;
    {
        std::lock_guard lock(mu_);
        // Recorded before anything answers, so refused URLs are listed too.
        opened_.push_back(url);
        handler = handler_;
    }
    bool ok = false;
    if (handler)
        ok = handler(url);
    else {
        std::lock_guard lock(mu_);
        // canOpenURL() would not do here: it locks `mu_` again and adds to the queries.
        ok = openableLocked(url);
    }
    if (!ok) logInfo("ui", "Application: nothing opens \"{}\" addresses", schemeOf(url));
    if (completion) completion(ok);
    return ok;
}

bool Application::canOpenURL(const std::string& url) {
    std::lock_guard lock(mu_);
    queried_.push_back(url);
    return openableLocked(url);
}

bool Application::openableLocked(const std::string& url) const {
    auto it = schemes_.find(schemeOf(url));
    return it != schemes_.end() && it->second;
}

void Application::setCanOpenScheme(const std::string& scheme, bool openable) {
    // The added colon lets schemeOf() check and lower-case the name: "Orvi" is stored as "orvi",
    // "my app" comes back empty and is refused.
    std::string s = schemeOf(scheme + ":");
    if (s.empty()) {
        logWarn("ui", "Application: \"{}\" is no URL scheme", scheme);
        return;
    }
    std::lock_guard lock(mu_);
    schemes_[s] = openable;
}

void Application::setOpenURLHandler(URLHandler handler) {
    std::lock_guard lock(mu_);
    handler_ = std::move(handler);
}

std::vector<std::string> Application::openedURLs() const {
    std::lock_guard lock(mu_);
    return opened_;
}

std::vector<std::string> Application::canOpenQueries() const {
    std::lock_guard lock(mu_);
    return queried_;
}

bool Application::handleOpenURL(const std::string& url, const UserInfo& options) {
    auto keep = delegate_;
    return keep && keep->openURL(*this, url, options);
}

void Application::setStatusBarOrientation(InterfaceOrientation o, bool animated) {
    (void)animated;
    if (o == InterfaceOrientation::Unknown || o == statusBarOrientation()) return;
    Screen::main().setOrientation(o);
    // Posted after the screen is told to turn, since statusBarOrientation() reads the screen.
    NotificationCenter::defaultCenter().post(kApplicationDidChangeStatusBarOrientationNotification, this);
}

std::shared_ptr<Window> Application::keyWindow() const {
    return Window::keyWindow();
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    return Window::windows();
}

}  // namespace platform
