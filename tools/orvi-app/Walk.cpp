/*
 * Plays a parsed walk against the app: each turn of the loop runs one step through its verb, lets
 * the app settle, draws the key window if there is one and prints the step's line. Pictures go to
 * a PictureWriter that encodes and stores them on a thread of its own, so files that could not be
 * written are named only at the end. The first step that fails ends the walk, after its picture
 * has been taken.
 */
#include "tools/orvi-app/Walk.h"

#include "platform/core/Log.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/web/WebViewTesting.h"
#include "tools/orvi-app/WalkClock.h"
#include "tools/orvi-app/WalkLanguage.h"
#include "tools/orvi-app/WalkPictures.h"
#include "tools/orvi-app/WalkScreen.h"
#include "tools/orvi-app/WalkSteps.h"

#include <filesystem>
#include <fmt/format.h>

namespace orvi::app {

using namespace walk;

int runWalk(const std::vector<WalkStep>& steps, const WalkOptions& options, const std::string& name,
            std::ostream& out, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    if (ec) {
        err << "orvi-app: cannot make " << options.outDir << ": " << ec.message() << "\n";
        return 1;
    }
    WalkClock clock;
    PictureWriter pictures;
    // Waits for the writer to empty its queue before runWalk returns; a picture that could not be
    // written is named on `err` but leaves the exit code as it is.
    auto finish = [&](int code) {
        for (const auto& file : pictures.finish()) err << "orvi-app: cannot write " << file << "\n";
        return code;
    };
    int number = 0;
    BeforeStep before;
    for (const auto& step : steps) {
        ++number;
        // Text typed into a secure field, or a field named like a secret, is never printed, nor
        // a secret in a step's arguments (a URL's class password, D1).
        std::string shown = platform::Log::redact(step.rest);
        if (step.verb == "type") {
            auto [id, text] = split(step.rest);
            auto field = std::dynamic_pointer_cast<platform::TextField>(findTarget(id));
            if ((field && field->isSecureTextEntry()) || platform::Log::isSecretKey(id.substr(1)))
                shown = id + " ***";
        }
        const std::string label = shown.empty() ? step.verb : step.verb + " " + shown;
        // Walk time catches up with the wall clock before an action, never between an action and
        // the checks of what it showed (a message's two seconds).
        const Verb& verb = *findVerb(step.verb);
        // A step that only looks does not renew `before`, so checks in a row share the one taken
        // before the last action.
        if (!verb.looksOnly) {
            clock.keepUp();
            before = {whatShows(), step.line};
        }
        StepContext context{options, clock, before};
        auto failure = verb.run(step, context);
        // A failed step is drawn as it stands, and so is a wait-for, whose text might be gone
        // after another settle.
        if (failure.ok() && !step.verb.starts_with("wait-for")) clock.settle(options.settleSeconds);
        keepShowing(before.shown, whatShows());
        // Built from `shown`, so a hidden text stays out of the name: step 4, `type #password
        // ***`, gives 04-type-password.png.
        std::string file = fmt::format("{:02}-{}", number, step.verb);
        if (auto part = slug(shown); !part.empty()) file += "-" + part;
        file += ".png";
        const auto window = platform::Window::keyWindow();
        if (window) {
            window->layoutIfNeeded();
            // In the window only while the picture is drawn, so the next step cannot find the
            // overlay's labels.
            auto overlay = alertOverlay(window->bounds());
            if (overlay) window->addSubview(overlay);
            platform::takeFreshFrames(*window);
            pictures.write(platform::renderView(*window, 2.0),
                           (std::filesystem::path(options.outDir) / file).string(), file);
            if (overlay) overlay->removeFromSuperview();
        }
        if (!failure.ok()) {
            err << name << ":" << step.line << ": " << label << ": " << failure.text() << std::endl;
            return finish(1);
        }
        out << name << ":" << step.line << ": " << label << ": ok";
        if (window) out << " (" << file << ")";  // nothing is drawn before launch
        out << std::endl;
        if (step.verb == "ids")
            for (const auto& entry : nameableEntries()) out << "  " << entry << "\n";
        clock.settle(options.paceSeconds);
    }
    return finish(0);
}

}  // namespace orvi::app
