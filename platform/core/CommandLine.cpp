/*
 * Matches a program's arguments against a declared option table and answers lookups from the
 * result. parse() must run first: it fills given_ with name and value pairs in the order they were
 * typed, and value(), has() and number() only read that list. Bad input goes through fail(), which
 * prints the message with the usage and leaves 2 in exitCode_ for the caller to stop with.
 */
#include "platform/core/CommandLine.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>

namespace platform {

namespace {

bool isPositional(const CommandLineOption& o) {
    return !o.name.starts_with("-");
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string description, std::vector<CommandLineOption> options)
    : program_(std::move(program)), description_(std::move(description)), options_(std::move(options)) {}

const CommandLineOption* CommandLine::find(std::string_view name) const {
    auto it = std::find_if(options_.begin(), options_.end(), [&](const auto& o) { return o.name == name; });
    return it == options_.end() ? nullptr : &*it;
}

std::string CommandLine::usage() const {
    std::string line = "usage: " + program_;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& o : options_) {
        std::string shape = isPositional(o)       ? o.name
                            : o.valueName.empty() ? o.name
                                                  : o.name + " " + o.valueName;
        line += " [" + shape + "]";
        rows.emplace_back(shape, o.help);
    }
    rows.emplace_back("-h, --help", "print this help and exit");
    std::size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    std::string text = line + "\n" + description_ + "\n";
    for (const auto& [shape, help] : rows) text += fmt::format("  {:<{}}  {}\n", shape, width, help);
    return text;
}

bool CommandLine::parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    given_.clear();
    exitCode_ = 0;
    // This iterator moves only forward, so each positional slot is filled at most once, in table
    // order, however options are mixed in between.
    auto positional = options_.begin();
    auto nextPositional = [&]() -> const CommandLineOption* {
        positional = std::find_if(positional, options_.end(), isPositional);
        return positional == options_.end() ? nullptr : &*positional++;
    };
    auto refuse = [&](const std::string& message) {
        fail(message, err);
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out << usage();
            return false;
        }
        // A lone "-" counts as a positional argument, and so does an empty string.
        if (!arg.starts_with("-") || arg == "-") {
            const CommandLineOption* slot = nextPositional();
            if (slot == nullptr) return refuse("unexpected argument: " + arg);
            given_.emplace_back(slot->name, arg);
            continue;
        }
        // Only the first "=" splits: "--room=a=b" gives the value "a=b". Without one, substr takes
        // the whole argument as the name.
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const CommandLineOption* option = find(name);
        if (option == nullptr || isPositional(*option)) return refuse("unknown option: " + name);
        if (option->valueName.empty()) {
            if (eq != std::string::npos) return refuse(name + " takes no value");
            given_.emplace_back(name, "");
        } else if (eq != std::string::npos) {
            given_.emplace_back(name, arg.substr(eq + 1));
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, so "--offset -5" works; ++i keeps
            // the loop from reading it again as an option.
            given_.emplace_back(name, argv[++i]);
        } else {
            return refuse(name + " needs a value (" + option->valueName + ")");
        }
    }
    // Checked after the arguments, so --help still answers when this check would fail.
    if (auto error = logLevelEnvironmentError()) {
        err << program_ << ": " << *error << '\n';
        exitCode_ = 2;
        return false;
    }
    return true;
}

// A flag is stored with an empty value, so test for it here and not by its text.
bool CommandLine::has(std::string_view name) const {
    return value(name).has_value();
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
    // The last one given wins.
    for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
        if (it->first == name) return it->second;
    }
    return std::nullopt;
}

// The fallback is returned without a range check. An empty result means the error is already
// printed.
std::optional<double> CommandLine::number(std::string_view name, double min, double max, double fallback,
                                          std::ostream& err) {
    auto text = value(name);
    if (!text) return fallback;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    // strtod stops at the first character it can't use, so "12x" fails the end test. Empty text
    // would pass that test, hence its own check. The negated range also refuses NaN, which
    // compares false with both bounds.
    if (text->empty() || end != text->c_str() + text->size() || !(v >= min && v <= max)) {
        fail(fmt::format("{} needs a number from {} to {}, not \"{}\"", name, min, max, *text), err);
        return std::nullopt;
    }
    return v;
}

int CommandLine::fail(const std::string& message, std::ostream& err) {
    err << program_ << ": " << message << "\n" << usage();
    exitCode_ = 2;
    return exitCode_;
}

}  // namespace platform
