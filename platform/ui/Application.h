// The application: its state (active, inactive, background) with the notifications of each
// change, the delegate that receives launch, state and URL callbacks, URL opening (recorded for
// tests, answered by a handler), the idle-timer flag and the status-bar (interface) orientation.
//
//   auto& app = platform::Application::shared();
//   app.launch(std::make_shared<AppDelegate>());    // didFinishLaunching, then active
//   app.openURL("https://example.com/help");        // recorded in app.openedURLs()
//   app.setState(platform::ApplicationState::Background);   // will-resign-active, did-enter-background
//   app.handleOpenURL("orvi://room?id=1");          // the system hands the app a URL
//
// State changes go through the platform's steps: from active to background the application
// first resigns active (inactive), then enters the background; back, it enters the foreground
// (inactive), then becomes active. At each step the delegate is told, then the notification is
// posted (object: the Application). Main thread only, except the idle-timer flag.
#pragma once

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Screen.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class Application;
class Window;

enum class ApplicationState { Active, Inactive, Background };

inline constexpr const char* kApplicationDidFinishLaunchingNotification =
    "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillResignActiveNotification =
    "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification =
    "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "ApplicationDidChangeStatusBarOrientationNotification";
// The address that opens the application's page in the system settings.
inline constexpr const char* kApplicationOpenSettingsURLString = "app-settings:";

// The application's delegate (the app shell's). Every callback is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const UserInfo& launchOptions) {
        (void)launchOptions;
        return true;
    }
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void didBecomeActive(Application&) {}
    virtual void willTerminate(Application&) {}
    // The system opens the application with a URL; true when it was handled.
    virtual bool openURL(Application&, const std::string& url, const UserInfo& options) {
        (void)url;
        (void)options;
        return false;
    }
};

class Application {
public:
    using URLHandler = std::function<bool(const std::string& url)>;

    static Application& shared();

    // ---- Launch and state -----------------------------------------------------------------
    // Keeps the delegate, calls didFinishLaunching (then posts its notification) and makes the
    // application active. Answers the delegate's answer.
    bool launch(std::shared_ptr<ApplicationDelegate> delegate, const UserInfo& launchOptions = {});
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    // Inactive until launched.
    ApplicationState applicationState() const { return state_; }
    // Moves to `state` through the platform's intermediate steps (see the top of this file).
    void setState(ApplicationState state);
    // Tells the delegate and posts will-terminate; the state does not change.
    void terminate();
    // Ends the program at once with `status` (no delegate call, no notification): by default the
    // process exits; a test puts a hook in its place that records the status.
    using ExitHook = std::function<void(int status)>;
    void exit(int status);
    void setExitHook(ExitHook hook);

    // ---- URLs -----------------------------------------------------------------------------
    // Opening another application or page: recorded (openedURLs), then answered by the handler,
    // else by canOpenURL. The completion, when given, receives the answer before this returns.
    bool openURL(const std::string& url, std::function<void(bool)> completion = {});
    // Whether a URL can be opened: recorded (canOpenQueries); true for the schemes marked openable
    // ("http", "https" and the settings address by default).
    bool canOpenURL(const std::string& url);
    void setCanOpenScheme(const std::string& scheme, bool openable);
    void setOpenURLHandler(URLHandler handler);
    std::vector<std::string> openedURLs() const;
    std::vector<std::string> canOpenQueries() const;
    // The system hands the application a URL (another application opened it): asks the delegate.
    bool handleOpenURL(const std::string& url, const UserInfo& options = {});

    // ---- Screen-related flags -------------------------------------------------------------
    // True while the program keeps the screen from dimming. Any thread.
    bool isIdleTimerDisabled() const { return idleTimerDisabled_.load(); }
    void setIdleTimerDisabled(bool on) { idleTimerDisabled_.store(on); }
    // The status bar's network-activity indicator (a flag only; nothing is drawn).
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_.load(); }
    void setNetworkActivityIndicatorVisible(bool on) { networkActivityIndicatorVisible_.store(on); }
    // The interface orientation; changing it turns the screen (Screen::setOrientation) and posts
    // the did-change notification.
    InterfaceOrientation statusBarOrientation() const { return Screen::main().orientation(); }
    void setStatusBarOrientation(InterfaceOrientation o, bool animated = false);

    // The key window, or nothing; the live windows, oldest first.
    std::shared_ptr<Window> keyWindow() const;
    std::vector<std::shared_ptr<Window>> windows() const;

    // Tests: no delegate, inactive, no records, default schemes, handler and exit, portrait, idle on.
    void reset();

private:
    Application();
    void step(ApplicationState to);
    // Whether the URL's scheme is marked openable; `mu_` is held.
    bool openableLocked(const std::string& url) const;

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    std::atomic<bool> idleTimerDisabled_{false};
    std::atomic<bool> networkActivityIndicatorVisible_{false};
    mutable std::mutex mu_;  // the URL records, schemes and handler
    std::vector<std::string> opened_, queried_;
    std::map<std::string, bool> schemes_;
    URLHandler handler_;
    ExitHook exitHook_;
};

}  // namespace platform
