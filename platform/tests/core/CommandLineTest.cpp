// Command lines: help, bad arguments named with exit code 2, values, flags and positional arguments.
#include "platform/core/CommandLine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each case builds its own CommandLine here, so values or an exit code left by one parse cannot
// reach the next. "--room" and "--seconds" name a value in their second field and need one.
// "--quiet" leaves it empty and is a flag. "count" has no dashes and is filled by position.
platform::CommandLine makeLine() {
    return platform::CommandLine("prog", "Does one thing.",
                                 {{"--room", "ROOM", "the room"},
                                  {"--quiet", "", "say less"},
                                  {"--seconds", "S", "how long"},
                                  {"count", "", "how many"}});
}

struct Parsed {
    bool go;
    int code;
    std::string out, err;
};

// The program name goes in front as argv[0], so the tests list only real arguments. The vector is
// taken by value, which leaves the callers' case tables unchanged by the insert. The exit code and
// both texts are read after parse has returned.
Parsed run(platform::CommandLine& line, std::vector<const char*> args) {
    args.insert(args.begin(), "prog");
    std::ostringstream out, err;
    bool go = line.parse(static_cast<int>(args.size()), args.data(), out, err);
    return {go, line.exitCode(), out.str(), err.str()};
}

TEST(CommandLine, HelpAndBadArgumentsStopWithTheirCodes) {
    struct Case {
        std::vector<const char*> args;
        int code;
        std::string named;  // in the output (help) or the error
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Does one thing."},
        {{"--room", "r", "-h"}, 0, "--room ROOM"},
        {{"--bogus"}, 2, "prog: unknown option: --bogus"},
        {{"--bogus=1"}, 2, "unknown option: --bogus"},
        {{"--room"}, 2, "--room needs a value (ROOM)"},
        {{"--quiet=yes"}, 2, "--quiet takes no value"},
        {{"3", "4"}, 2, "unexpected argument: 4"},
        {{"--count", "3"}, 2, "unknown option: --count"},
    };
    for (const auto& c : cases) {
        auto line = makeLine();
        auto r = run(line, c.args);
        SCOPED_TRACE(c.args.front());
        EXPECT_FALSE(r.go);
        EXPECT_EQ(r.code, c.code);
        // Help belongs on the output stream and errors on the error stream. The usage line is
        // expected in whichever is used, and the other stream must stay empty.
        const std::string& text = c.code == 0 ? r.out : r.err;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_NE(text.find("usage: prog [--room ROOM] [--quiet] [--seconds S] [count]"), std::string::npos);
        EXPECT_EQ(c.code == 0 ? r.err : r.out, "");
    }
}

TEST(CommandLine, ValuesFlagsAndPositionalArguments) {
    auto line = makeLine();
    // "7" follows the flag, so it must land in count and not become a value of --quiet. --room
    // appears in both spellings, with a separate value and with "=".
    auto r = run(line, {"--room", "a", "--quiet", "7", "--room=b c", "--seconds=2.5"});
    ASSERT_TRUE(r.go) << r.err;
    EXPECT_EQ(line.value("--room"), "b c");  // the last one wins
    EXPECT_TRUE(line.has("--quiet"));
    EXPECT_EQ(line.value("count"), "7");
    EXPECT_EQ(line.number("--seconds", 0, 10, 1), 2.5);
    // The last argument is the fallback: a name that was not given yields 1 instead of an error.
    EXPECT_EQ(line.number("--absent", 0, 10, 1), 1);

    // Parsing accepts these texts, and only number() turns them down: no digits, empty, above the
    // limit of 10, trailing letters, and a value that is not a number.
    for (const char* bad : {"x", "", "11", "2s", "nan"}) {
        auto other = makeLine();
        std::string arg = std::string("--seconds=") + bad;
        ASSERT_TRUE(run(other, {arg.c_str()}).go);
        std::ostringstream err;
        EXPECT_FALSE(other.number("--seconds", 0, 10, 1, err)) << bad;
        // parse succeeded above, so the code 2 comes from the failed number() call.
        EXPECT_EQ(other.exitCode(), 2);
        EXPECT_NE(err.str().find("--seconds needs a number from 0 to 10"), std::string::npos) << err.str();
    }
}

}  // namespace

// A log level the programs cannot read stops them at start, naming the accepted ones; the
// accepted names pass in any case, and an empty value counts as unset.
TEST(CommandLine, AnUnknownLogLevelInTheEnvironmentStopsTheProgram) {
    for (const char* level : {"verbose", "3"}) {
        SCOPED_TRACE(level);
        setenv("ORVI_LOG_LEVEL", level, 1);
        auto line = makeLine();
        const auto parsed = run(line, {"--room", "r"});
        EXPECT_FALSE(parsed.go);
        EXPECT_EQ(parsed.code, 2);
        EXPECT_NE(parsed.err.find(std::string("prog: ORVI_LOG_LEVEL \"") + level + "\" is no log level"),
                  std::string::npos)
            << parsed.err;
        EXPECT_NE(parsed.err.find("debug, info, warn or error"), std::string::npos);
    }
    // "warning" passes as well, although the error text above lists only "warn".
    for (const char* level : {"debug", "INFO", "warning", "Error", ""}) {
        SCOPED_TRACE(level);
        setenv("ORVI_LOG_LEVEL", level, 1);
        auto line = makeLine();
        EXPECT_TRUE(run(line, {"--room", "r"}).go);
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // follow.
    unsetenv("ORVI_LOG_LEVEL");
}
