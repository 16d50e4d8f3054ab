// Which engine draws and runs the pages of this process's web views, chosen once before the first
// web view is made (a view keeps the engine it was made with).
//
//   platform::setWebEngine(platform::chooseWebEngine(platform::WebEngineKind::Chromium));  // a program
//   platform::setWebEngine(platform::WebEngineKind::Chromium);                             // a test's set-up
//
// - Scripted (the library's default): nothing is fetched or run; a test plays the page's side
//   (scripted(web), WebViewTesting.h).
// - Chromium: a headless Chromium over its DevTools pipe (ChromiumEngine.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class WebEngineKind { Scripted, Chromium };

void setWebEngine(WebEngineKind kind);
WebEngineKind webEngine();

// "chromium" or "scripted" (any case); nothing for another name.
std::optional<WebEngineKind> webEngineNamed(std::string_view name);
std::string webEngineName(WebEngineKind kind);

// A program's choice: the environment's ORVI_WEB_ENGINE, else the setting "web"."engine", else
// `fallback`. An unknown name is logged and passed over.
WebEngineKind chooseWebEngine(WebEngineKind fallback);

}  // namespace platform
