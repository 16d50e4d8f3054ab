// Camera and microphone access: the authorisation status of each media type (not yet asked,
// restricted, denied, authorised) and the access request. As on the phone, a request asks the
// user only while the status is not yet decided; the answer becomes the status. Answers arrive on
// a global-queue thread, never on the main thread, and never inside the request call.
//
// Tests script the user: the status as it stands, the answer to the next prompts (grant, deny, or
// hold the prompt open until `answerPrompts`), and read how many prompts were shown.
//
//   platform::CaptureAccess::setPromptAnswer(platform::CaptureMediaType::Video,
//                                            platform::CaptureAccess::Answer::Deny);
//   platform::CaptureAccess::requestAccess(platform::CaptureMediaType::Video,
//                                          [](bool granted) { … });   // off main, granted false
#pragma once

#include <functional>

namespace platform {

enum class CaptureMediaType { Audio, Video };

// The platform's numbering: 0 not yet asked, 1 restricted, 2 denied, 3 authorised.
enum class CaptureAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

class CaptureAccess {
public:
    enum class Answer { Grant, Deny, Hold };

    // Any thread.
    static CaptureAuthorizationStatus authorizationStatus(CaptureMediaType type);
    // Not yet asked: shows a prompt and answers with the user's choice, which becomes the status.
    // Decided: answers true only when authorised, without a prompt. `completion` runs on a
    // global-queue thread; a null completion is allowed.
    static void requestAccess(CaptureMediaType type, std::function<void(bool granted)> completion);

    // ---- Test hooks -----------------------------------------------------------------------
    static void setAuthorizationStatus(CaptureMediaType type, CaptureAuthorizationStatus status);
    // What the user answers to prompts of this type from now on (default: Grant).
    static void setPromptAnswer(CaptureMediaType type, Answer answer);
    // Answers the prompts held open for this type (the status becomes the answer).
    static void answerPrompts(CaptureMediaType type, bool granted);
    // Prompts shown for this type since the last reset.
    static int promptCount(CaptureMediaType type);
    // Both types not yet asked, answers Grant, no prompts counted or held.
    static void reset();
};

}  // namespace platform
