/*
 * Simulates the system's permission prompts with one process-wide record per media type, guarded
 * by a single mutex. A request either reads the decided status, decides it at once from the
 * scripted answer, or parks its completion until answerPrompts is called. Completions leave
 * through deliver after the lock is released.
 */
#include "platform/av/CaptureAccess.h"

#include "platform/core/DispatchQueue.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {
struct TypeState {
    CaptureAuthorizationStatus status = CaptureAuthorizationStatus::NotDetermined;
    CaptureAccess::Answer answer = CaptureAccess::Answer::Grant;
    int prompts = 0;
    std::vector<std::function<void(bool)>> held;
};

struct AccessState {
    std::mutex mu;
    TypeState types[2];
    // Does not lock: the caller must hold mu for as long as it uses the returned reference.
    TypeState& of(CaptureMediaType type) { return types[type == CaptureMediaType::Video ? 1 : 0]; }
};

AccessState& state() {
    static AccessState s;
    return s;
}

void deliver(std::function<void(bool)> completion, bool granted) {
    if (!completion) return;
    // Queued rather than called here, so a completion can call back into CaptureAccess without
    // meeting a mutex its own caller holds.
    DispatchQueue::global()->async([completion = std::move(completion), granted] { completion(granted); });
}

CaptureAuthorizationStatus statusFor(bool granted) {
    return granted ? CaptureAuthorizationStatus::Authorized : CaptureAuthorizationStatus::Denied;
}
}  // namespace

CaptureAuthorizationStatus CaptureAccess::authorizationStatus(CaptureMediaType type) {
    std::lock_guard lock(state().mu);
    return state().of(type).status;
}

void CaptureAccess::requestAccess(CaptureMediaType type, std::function<void(bool granted)> completion) {
    bool granted = false;
    {
        std::lock_guard lock(state().mu);
        TypeState& t = state().of(type);
        if (t.status != CaptureAuthorizationStatus::NotDetermined) {
            // Restricted counts as a refusal, just like Denied.
            granted = t.status == CaptureAuthorizationStatus::Authorized;
        } else {
            ++t.prompts;
            // The status stays undecided while a prompt is held, so a second request is counted
            // and held as well.
            if (t.answer == Answer::Hold) {
                // A null completion still holds the prompt open: the user must answer it.
                t.held.push_back(std::move(completion));
                return;
            }
            granted = t.answer == Answer::Grant;
            t.status = statusFor(granted);
        }
    }
    deliver(std::move(completion), granted);
}

void CaptureAccess::setAuthorizationStatus(CaptureMediaType type, CaptureAuthorizationStatus status) {
    std::lock_guard lock(state().mu);
    state().of(type).status = status;
}

void CaptureAccess::setPromptAnswer(CaptureMediaType type, Answer answer) {
    std::lock_guard lock(state().mu);
    state().of(type).answer = answer;
}

void CaptureAccess::answerPrompts(CaptureMediaType type, bool granted) {
    std::vector<std::function<void(bool)>> held;
    {
        std::lock_guard lock(state().mu);
        TypeState& t = state().of(type);
        // Taking the list out under the lock means each held completion is answered once, even if
        // two threads answer together.
        held = std::exchange(t.held, {});
        // With nothing held there was no prompt to answer, so the status stays as it was.
        if (!held.empty()) t.status = statusFor(granted);
    }
    for (auto& completion : held) deliver(std::move(completion), granted);
}

int CaptureAccess::promptCount(CaptureMediaType type) {
    std::lock_guard lock(state().mu);
    return state().of(type).prompts;
}

void CaptureAccess::reset() {
    std::lock_guard lock(state().mu);
    for (TypeState& t : state().types) t = TypeState{};
}

}  // namespace platform
