#include "platform/web/WebEngine.h"

#include "platform/core/Log.h"
#include "platform/net/Settings.h"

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

}  // namespace platform
