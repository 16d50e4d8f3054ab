/*
 * Appends the control key's error, if there is one, to the load errors; an empty list means
 * neither reported a problem.
 */
#include "media/SettingsCheck.h"

#include "media/MediaControlCipher.h"
#include "platform/net/Settings.h"

namespace orvi {

std::vector<std::string> settingsProblems() {
    auto problems = platform::Settings::shared().loadErrors();
    if (auto key = MediaControlCipher::settingsError()) problems.push_back(*key);
    return problems;
}

}  // namespace orvi
