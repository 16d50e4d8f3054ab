/*
 * Checks that secret values are masked in log text, first on the redaction functions alone and
 * then on lines that pass through the shared log to a capture, a file and the console. Further
 * tests cover the file line format and the level filters. The log, the clock and the console level
 * are shared by the whole process, so the tests remove the sinks they add and set the clock and
 * level back. File tests delete their file first and read it back after logging.
 */
#include "platform/core/Log.h"

#include "platform/core/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform;

namespace {

struct RedactCase {
    const char* in;
    const char* out;
};

TEST(LogRedact, SecretValuesHiddenOthersKept) {
    // The key decides and the value is replaced whole, up to its real end. Numbers in JSON become
    // the quoted "***", so {"code":123456} turns into {"code":"***"} and is still valid JSON.
    // Inside an escaped JSON string the added quotes are escaped too. An object under a secret key
    // is not masked as a whole; its inner keys are judged one by one.
    const RedactCase cases[] = {
        // JSON: string and number values; neighbours and lookalike keys stay.
        {R"({"password":"abc123","errorcode":0})", R"({"password":"***","errorcode":0})"},
        {R"({"user_token": "t0k", "version_code": 12, "course_code": "C7"})",
         R"({"user_token": "***", "version_code": 12, "course_code": "C7"})"},
        {R"({"code":123456,"codec":"opus"})", R"({"code":"***","codec":"opus"})"},
        {R"({"PWD":"x","Session_Token":"y","APP_SECRET":"z"})",
         R"({"PWD":"***","Session_Token":"***","APP_SECRET":"***"})"},
        {R"({"user_new_password":"n","user_password":"o","secret":"s"})",
         R"({"user_new_password":"***","user_password":"***","secret":"***"})"},
        // Escaped quotes and backslashes inside the secret do not end it early.
        {R"({"password":"a\"b\\","next":"x"})", R"({"password":"***","next":"x"})"},
        // JSON text carried inside a JSON string.
        {R"({"user_extend":"{\"session_token\":\"abc\",\"name\":\"n\"}"})",
         R"({"user_extend":"{\"session_token\":\"***\",\"name\":\"n\"}"})"},
        {R"({"user_extend":"{\"code\":42,\"a\":1}"})", R"({"user_extend":"{\"code\":\"***\",\"a\":1}"})"},
        // Suffix rules, snake and camel case.
        {"new_password=x old_secret=y access_token=z userToken=w",
         "new_password=*** old_secret=*** access_token=*** userToken=***"},
        {R"({"room_password":"8888","newPassword":"p"})", R"({"room_password":"***","newPassword":"***"})"},
        // URL queries, also inside JSON strings.
        {"GET https://h/api?phone=1&pwd=s3cr3t&x=2", "GET https://h/api?phone=1&pwd=***&x=2"},
        {R"({"url":"orvi://room?token=abc&password=p%40ss#frag"})",
         R"({"url":"orvi://room?token=***&password=***#frag"})"},
        // Dictionary descriptions and "key: value" texts.
        {"{ token = abc123; errorcode = 0; }", "{ token = ***; errorcode = 0; }"},
        {"sms code: 123456, errorcode: 2", "sms code: ***, errorcode: 2"},
        // Not secrets: lookalikes, prose, null, structured values.
        {"errorcode=5 version_code=7 tokens=3 passwordHint=x codes=1",
         "errorcode=5 version_code=7 tokens=3 passwordHint=x codes=1"},
        {"password reset for user 7", "password reset for user 7"},
        {R"({"token":null})", R"({"token":null})"},
        {R"({"token":{"token":"t"}})", R"({"token":{"token":"***"}})"},
        // A line cut off inside a secret hides the rest.
        {R"({"password":"abc)", R"({"password":"***)"},
        {"nothing to see", "nothing to see"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Log::redact(c.in), c.out) << "input: " << c.in;
    }
}

TEST(LogRedact, SecretKeyNames) {
    // Case does not matter, and a longer name counts when it ends in password, pwd, token or
    // secret; "confirmpassword" needs no separator before the word.
    for (const char* key : {"password", "Password", "user_password", "user_new_password", "pwd", "token",
                            "user_token", "session_token", "secret", "app_secret", "code", "CODE",
                            "wechat_app_secret", "refresh_token", "confirmpassword", "appSecret"}) {
        EXPECT_TRUE(Log::isSecretKey(key)) << key;
    }
    // "code" is stricter than the other words: version_code, course_code and errorCode stay
    // visible. Names that merely contain or begin with a secret word, such as pwd_hint, token_type
    // or tokens, are not secret either.
    for (const char* key : {"errorcode", "version_code", "errorCode", "course_code", "codec", "tokens",
                            "secretary", "pwd_hint", "token_type", "passwords", "Tokenizer"}) {
        EXPECT_FALSE(Log::isSecretKey(key)) << key;
    }
}

TEST(Log, EverySinkReceivesRedactedLines) {
    ScopedLogCapture capture;
    // ORVI_HOME has to be set for the test run, because a std::string must not be built from a
    // null pointer.
    std::string path = std::string(std::getenv("ORVI_HOME")) + "/sink.log";
    // Removes a file left by an earlier run, so its lines cannot be mistaken for this one's.
    std::remove(path.c_str());
    auto file = std::make_shared<FileLogSink>(path);
    Log::shared().addSink(file);
    logInfo("login", "body {}", R"({"phone":"138","pwd":"hunter2","errorcode":0})");
    // From here on only the capture still listens, so it ends up with two lines while the file has
    // one.
    Log::shared().removeSink(file);
    logInfo("login", "after removal");

    // An assert, because the checks below index into the lines.
    ASSERT_EQ(capture.sink().lines().size(), 2u);
    EXPECT_EQ(capture.sink().lines()[0].text, R"(body {"phone":"138","pwd":"***","errorcode":0})");
    EXPECT_EQ(capture.sink().lines()[0].tag, "login");
    EXPECT_FALSE(capture.contains("hunter2"));

    // The sink object is still alive here, so its line must already have been written out and not
    // wait for the sink's end.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str().find("hunter2"), std::string::npos);
    EXPECT_NE(ss.str().find(R"("pwd":"***")"), std::string::npos);
    EXPECT_EQ(ss.str().find("after removal"), std::string::npos);
}

TEST(Log, FileLineFormatUsesClockAnd24HourTime) {
    setenv("TZ", "UTC", 1);
    // The C library picks up the changed TZ here; without a fixed zone the expected hour would
    // depend on the machine.
    tzset();
    Clock::shared().useVirtual(1700000000123);  // 2023-11-14 22:13:20.123 UTC
    std::string path = std::string(std::getenv("ORVI_HOME")) + "/format.log";
    std::remove(path.c_str());
    auto file = std::make_shared<FileLogSink>(path, LogLevel::Info);
    Log::shared().addSink(file);
    // Debug is below the sink's Info level, so the warning must be the first and only line in the
    // file.
    logDebug("net", "below the sink's level");
    logWarn("net", "slow reply {} ms", 1500);
    Log::shared().removeSink(file);
    Clock::shared().useReal();

    std::ifstream in(path);
    std::string line, rest;
    std::getline(in, line);
    EXPECT_EQ(line, "2023-11-14 22:13:20.123 WARN [net] slow reply 1500 ms");
    EXPECT_FALSE(std::getline(in, rest));
}

TEST(Log, ConsoleLevelFilters) {
    // The level is shared by the whole process, so it is set back to Warn before the checks.
    Log::shared().setConsoleLevel(LogLevel::Error);
    testing::internal::CaptureStderr();
    logWarn("console", "quiet warning");
    logError("console", "loud error token=abc");
    // Ends the capture and returns the text, so output after this point reaches the real stderr
    // again.
    std::string err = testing::internal::GetCapturedStderr();
    Log::shared().setConsoleLevel(LogLevel::Warn);
    EXPECT_EQ(err.find("quiet warning"), std::string::npos);
    // The console masks secrets as well. Only a part of the line is compared, so whatever stands
    // before the level does not matter.
    EXPECT_NE(err.find("ERROR [console] loud error token=***"), std::string::npos);
}

}  // namespace
