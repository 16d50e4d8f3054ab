/*
 * Keeps the process's choice of web engine and turns a kind into an engine object or into a
 * clearing of its data. The choice is one atomic value that starts as scripted. A view reads it
 * once, as it is made, while the data store reads it again at each removal.
 */
#include "platform/web/WebEngine.h"

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/ScriptedEngine.h"

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {
std::atomic<WebEngineKind> chosen{WebEngineKind::Scripted};
}

void setWebEngine(WebEngineKind kind) {
    chosen = kind;
}

WebEngineKind webEngine() {
    return chosen;
}

std::optional<WebEngineKind> webEngineNamed(std::string_view name) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "chromium") return WebEngineKind::Chromium;
    if (lower == "scripted") return WebEngineKind::Scripted;
    return std::nullopt;
}

std::string webEngineName(WebEngineKind kind) {
    return kind == WebEngineKind::Chromium ? "chromium" : "scripted";
}

WebEngineKind chooseWebEngine(WebEngineKind fallback) {
    // A variable that is set but empty counts as unset and gives no warning. An unknown name does
    // warn, and the choice then goes on to the setting.
    if (const char* env = std::getenv("ORVI_WEB_ENGINE"); env && *env) {
        if (auto kind = webEngineNamed(env)) return *kind;
        logWarn("WebView", "ORVI_WEB_ENGINE names no web engine (chromium, scripted): \"{}\"", env);
    }
    std::string setting = Settings::shared().string("web", "engine");
    if (!setting.empty()) {
        if (auto kind = webEngineNamed(setting)) return *kind;
        logWarn("WebView", "the setting web.engine names no web engine (chromium, scripted): \"{}\"",
                setting);
    }
    return fallback;
}

std::unique_ptr<PageEngine> makePageEngine(WebEngineKind kind, PageEvents& events) {
    if (kind == WebEngineKind::Chromium) return std::make_unique<ChromiumPage>(events);
    return std::make_unique<ScriptedPage>(events);
}

void clearPageEngineData(WebEngineKind kind, std::function<void()> completion) {
    if (kind == WebEngineKind::Chromium) return clearChromiumData(std::move(completion));
    // The scripted engine keeps no site data to clear. The completion is still posted, so it never
    // runs inside the caller's own call.
    if (completion) RunLoop::main().post(std::move(completion));
}

}  // namespace platform
