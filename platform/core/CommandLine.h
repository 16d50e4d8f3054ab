// The command line of the project's programs, parsed one way everywhere: "--help" (or "-h")
// prints the usage, a one-line description and the options, and stops with 0; an unknown option,
// a missing value or an argument too many is named on standard error with the usage, and stops
// with 2. Options are "--name VALUE" or "--name=VALUE", or flags; positional arguments (names
// without "--") are optional and taken in order.
//
//   platform::CommandLine cl("orvi-demo", "Runs the demo.", {{"--room", "ROOM", "the room"}});
//   if (!cl.parse(argc, argv)) return cl.exitCode();
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CommandLineOption {
    std::string name;       // "--room", or "seeds" for a positional argument
    std::string valueName;  // "ROOM"; empty for a flag (positional arguments always take a value)
    std::string help;
};

class CommandLine {
public:
    CommandLine(std::string program, std::string description, std::vector<CommandLineOption> options);

    // False when the program should stop now with exitCode() (the message is printed already).
    bool parse(int argc, const char* const* argv, std::ostream& out = std::cout,
               std::ostream& err = std::cerr);
    int exitCode() const { return exitCode_; }

    bool has(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const;
    // The value as a number in [min, max], the fallback when absent; nothing (with the error
    // printed and exitCode() 2) when it is not such a number.
    std::optional<double> number(std::string_view name, double min, double max, double fallback,
                                 std::ostream& err = std::cerr);

    // Names a bad argument the program found itself, with the usage; answers 2.
    int fail(const std::string& message, std::ostream& err = std::cerr);
    std::string usage() const;

private:
    const CommandLineOption* find(std::string_view name) const;

    std::string program_;
    std::string description_;
    std::vector<CommandLineOption> options_;
    std::vector<std::pair<std::string, std::string>> given_;  // name → value ("" for a flag)
    int exitCode_ = 0;
};

}  // namespace platform
