/*
 * Checks the simulated capture permission and the audio session's record of its category. Both
 * keep state for the whole process, so tests reset it before and after use. A capture test sets a
 * status and a prompt answer, requests access, then compares the callback's value with the status
 * and prompt count left behind.
 */
#include "platform/av/AudioSession.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/RunLoop.h"
#include "testing/Fixtures.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>

using namespace platform;
using Status = CaptureAuthorizationStatus;

namespace {

class CaptureAccessTest : public ::testing::Test {
protected:
    // The state is reached through static calls, so without a reset one test's decision would
    // carry over into the next.
    void SetUp() override { CaptureAccess::reset(); }
    void TearDown() override { CaptureAccess::reset(); }

    // Requests access and waits for the answer; records whether it came on the main thread.
    bool request(CaptureMediaType type, bool* onMain = nullptr) {
        // Blocks without running the main loop, so it relies on the answer coming from another
        // thread. With the answer set to Hold it would wait forever.
        std::promise<std::pair<bool, bool>> answer;
        CaptureAccess::requestAccess(type, [&](bool granted) {
            answer.set_value({granted, RunLoop::isMainThread()});
        });
        auto [granted, main] = answer.get_future().get();
        if (onMain) *onMain = main;
        return granted;
    }
};

TEST_F(CaptureAccessTest, PromptsOnlyWhileUndecidedAndTheAnswerBecomesTheStatus) {
    struct Case {
        Status before;
        CaptureAccess::Answer answer;
        bool granted;
        Status after;
        int prompts;
    };
    // Decided statuses are paired with the opposite prompt answer where there is one: Authorized
    // with Deny must still grant, Denied with Grant must still refuse. The result can then only
    // come from the status.
    const Case cases[] = {
        {Status::NotDetermined, CaptureAccess::Answer::Grant, true, Status::Authorized, 1},
        {Status::NotDetermined, CaptureAccess::Answer::Deny, false, Status::Denied, 1},
        {Status::Authorized, CaptureAccess::Answer::Deny, true, Status::Authorized, 0},
        {Status::Denied, CaptureAccess::Answer::Grant, false, Status::Denied, 0},
        {Status::Restricted, CaptureAccess::Answer::Grant, false, Status::Restricted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.before));
        CaptureAccess::reset();
        CaptureAccess::setAuthorizationStatus(CaptureMediaType::Video, c.before);
        CaptureAccess::setPromptAnswer(CaptureMediaType::Video, c.answer);
        // Starts as true, so the check passes only if the callback reported another thread.
        bool onMain = true;
        EXPECT_EQ(request(CaptureMediaType::Video, &onMain), c.granted);
        EXPECT_FALSE(onMain);
        EXPECT_EQ(CaptureAccess::authorizationStatus(CaptureMediaType::Video), c.after);
        EXPECT_EQ(CaptureAccess::promptCount(CaptureMediaType::Video), c.prompts);
        // The other type is untouched.
        EXPECT_EQ(CaptureAccess::authorizationStatus(CaptureMediaType::Audio), Status::NotDetermined);
    }
}

TEST_F(CaptureAccessTest, HeldPromptAnswersLaterAndNeverInsideTheRequest) {
    // Hold leaves requests pending until answerPrompts() is called. Until then the status stays
    // undecided, and each request counts as a prompt.
    CaptureAccess::setPromptAnswer(CaptureMediaType::Audio, CaptureAccess::Answer::Hold);
    std::atomic<int> answers{0};
    std::promise<bool> first;
    CaptureAccess::requestAccess(CaptureMediaType::Audio, [&](bool granted) {
        // Counted before the promise is set, so the count is up to date once the future returns.
        ++answers;
        first.set_value(granted);
    });
    CaptureAccess::requestAccess(CaptureMediaType::Audio, nullptr);  // a null completion is fine
    EXPECT_EQ(answers.load(), 0);
    EXPECT_EQ(CaptureAccess::authorizationStatus(CaptureMediaType::Audio), Status::NotDetermined);
    EXPECT_EQ(CaptureAccess::promptCount(CaptureMediaType::Audio), 2);

    CaptureAccess::answerPrompts(CaptureMediaType::Audio, false);
    EXPECT_FALSE(first.get_future().get());
    EXPECT_EQ(CaptureAccess::authorizationStatus(CaptureMediaType::Audio), Status::Denied);
    EXPECT_EQ(answers.load(), 1);
}

TEST(AudioSessionTest, RecordsCategoryAndOptionsAndKeepsThemOnARefusal) {
    AudioSession& session = AudioSession::shared();
    session.reset();
    const uint32_t options = kAudioSessionOptionMixWithOthers | kAudioSessionOptionAllowBluetooth |
                             kAudioSessionOptionDefaultToSpeaker;
    // Three separate bits, 1 + 4 + 8.
    EXPECT_EQ(options, 13u);
    // The return value is an optional error, so false means success.
    EXPECT_FALSE(session.setCategory(kAudioSessionCategoryPlayAndRecord, options));
    session.failNextSetCategory({-50, "refused"});
    auto error = session.setCategory(kAudioSessionCategoryPlayback);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, -50);
    EXPECT_EQ(session.category(), kAudioSessionCategoryPlayAndRecord);
    EXPECT_EQ(session.categoryOptions(), options);
    // Only the first call counts; the refused one changed nothing.
    EXPECT_EQ(session.categoryChanges(), 1);
    EXPECT_FALSE(session.setCategory(kAudioSessionCategoryPlayback));  // only the next one failed
    // Leaving out the options clears the earlier 13 instead of keeping it.
    EXPECT_EQ(session.categoryOptions(), 0u);
    session.reset();
}

}  // namespace
