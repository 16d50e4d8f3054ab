// Every image the code names has a file. The check reads the sources of the tree (not the tests)
// and lists each name given to `Image::named` (the main bundle, "resources/"), to
// `setImageName` (the live library's bundle, "resources/resources.bundle/image/"), and each name
// marked as data with `ImageNames::app`, `ImageNames::live` or `ImageNames::liveSeries`; a name
// with no file fails the check, naming the code that asks for it.
#include "ui/extensions/ImageNames.h"

#include "platform/core/Log.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct NameUse {
    std::string name;
    bool live = false;  // the live library's bundle, else the main bundle
    std::string where;  // "live/tools/OVHandsView.cpp:12"
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The source with comments and raw strings blanked (line breaks kept), so that names in comments
// and scripts are not taken for names the code asks for.
std::string codeOnly(const std::string& src) {
    std::string out = src;
    size_t i = 0;
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < out.size(); ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    while (i < src.size()) {
        char c = src[i];
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            size_t end = src.find('\n', i);
            if (end == std::string::npos) end = src.size();
            blank(i, end);
            i = end;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            size_t end = src.find("*/", i + 2);
            end = end == std::string::npos ? src.size() : end + 2;
            blank(i, end);
            i = end;
        } else if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_'))) {
            size_t open = src.find('(', i + 2);
            if (open == std::string::npos) break;
            std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            size_t end = src.find(close, open);
            end = end == std::string::npos ? src.size() : end + close.size();
            blank(i, end);
            i = end;
        } else if (c == '"' || c == '\'') {
            size_t k = i + 1;
            while (k < src.size() && src[k] != c) k += src[k] == '\\' ? 2 : 1;
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The text between the parenthesis at `open` and its partner.
std::string callArguments(const std::string& code, size_t open) {
    int depth = 0;
    for (size_t k = open; k < code.size(); ++k) {
        if (code[k] == '"') {
            ++k;
            while (k < code.size() && code[k] != '"') k += code[k] == '\\' ? 2 : 1;
        } else if (code[k] == '(') {
            ++depth;
        } else if (code[k] == ')' && --depth == 0) {
            return code.substr(open + 1, k - open - 1);
        }
    }
    return {};
}

std::vector<std::string> literalsIn(const std::string& args) {
    std::vector<std::string> out;
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k] != '"') continue;
        std::string lit;
        for (++k; k < args.size() && args[k] != '"'; ++k) {
            if (args[k] == '\\' && k + 1 < args.size()) ++k;
            lit += args[k];
        }
        out.push_back(lit);
    }
    return out;
}

std::vector<NameUse> namesInFile(const fs::path& file, const std::string& shown) {
    const std::string code = codeOnly(readFile(file));
    std::vector<NameUse> uses;
    struct Call {
        const char* name;
        bool live;
    };
    const Call calls[] = {{"Image::named(", false},
                          {"setImageName(", true},
                          {"ImageNames::app(", false},
                          {"ImageNames::live(", true},
                          {"ImageNames::liveSeries(", true}};
    for (const Call& call : calls) {
        const std::string needle = call.name;
        for (size_t at = code.find(needle); at != std::string::npos; at = code.find(needle, at + 1)) {
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_'))
                continue;
            const std::string args = callArguments(code, at + needle.size() - 1);
            const std::string where =
                shown + ":" + std::to_string(1 + std::count(code.begin(), code.begin() + at, '\n'));
            auto literals = literalsIn(args);
            if (needle == "ImageNames::liveSeries(") {
                // ("<format with {}>", first, last)
                int first = 0, last = -1;
                if (literals.size() == 1 &&
                    std::sscanf(args.substr(args.rfind('"') + 1).c_str(), " , %d , %d", &first, &last) == 2)
                    for (int n = first; n <= last; ++n) {
                        std::string name = literals[0];
                        name.replace(name.find("{}"), 2, std::to_string(n));
                        uses.push_back({name, true, where});
                    }
                else
                    uses.push_back({"<unreadable series: " + args + ">", true, where});
                continue;
            }
            for (auto& lit : literals) {
                // A prefix or a format the function builds names from is not a name.
                if (lit.empty() || lit.back() == '/' || lit.find("{}") != std::string::npos) continue;
                uses.push_back({lit, call.live, where});
            }
        }
    }
    return uses;
}

// Every name asked for by the sources under `root` (foundation, ui, live, app, tools, platform;
// tests, fuzzers and benchmarks left out).
std::vector<NameUse> imageNamesInCode(const fs::path& root) {
    std::vector<NameUse> uses;
    for (const char* dir : {"foundation", "ui", "live", "app", "tools", "platform"}) {
        if (!fs::is_directory(root / dir)) continue;
        for (auto& entry : fs::recursive_directory_iterator(root / dir)) {
            const fs::path& p = entry.path();
            if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
            const std::string shown = fs::relative(p, root).generic_string();
            if (shown.find("/tests/") != std::string::npos || shown.find("/fuzz") != std::string::npos)
                continue;
            for (auto& u : namesInFile(p, shown)) uses.push_back(std::move(u));
        }
    }
    std::sort(uses.begin(), uses.end(), [](const NameUse& a, const NameUse& b) {
        return std::tie(a.live, a.name, a.where) < std::tie(b.live, b.name, b.where);
    });
    return uses;
}

// The file Image::named would load for the name, relative to `resources`, or "".
std::string fileFor(const NameUse& use, const fs::path& resources) {
    const fs::path folder = use.live ? resources / "resources.bundle" / "image" : resources;
    std::vector<std::string> candidates;
    const auto dot = use.name.rfind('.');
    if (dot != std::string::npos && use.name.find('/', dot) == std::string::npos) {
        std::string stem = use.name.substr(0, dot), ext = use.name.substr(dot);
        candidates = {stem + "@3x" + ext, stem + "@2x" + ext, use.name};
    } else {
        candidates = {use.name + "@3x.png", use.name + "@2x.png", use.name + ".png",
                      use.name + ".jpg",    use.name + ".jpeg",   use.name + ".gif"};
    }
    for (auto& c : candidates)
        if (fs::is_regular_file(folder / c)) return fs::relative(folder / c, resources).generic_string();
    return {};
}

// One line per name without a file: the name, its bundle and the code that asks for it.
std::vector<std::string> missingImages(const fs::path& root) {
    std::vector<std::string> problems;
    for (auto& use : imageNamesInCode(root))
        if (fileFor(use, root / "resources").empty())
            problems.push_back("no file for the " + std::string(use.live ? "live-library" : "main-bundle") +
                               " image \"" + use.name + "\" asked for at " + use.where);
    return problems;
}

fs::path sourceRoot() {
    const char* dir = std::getenv("ORVI_SOURCE_DIR");
    return dir ? fs::path(dir) : fs::path();
}

TEST(ImageNames, EveryNamedImageHasAFile) {
    const fs::path root = sourceRoot();
    ASSERT_FALSE(root.empty()) << "ORVI_SOURCE_DIR is not set";
    auto uses = imageNamesInCode(root);
    // The list: every name, its file and who asks (shown with --output-on-failure or when run by hand).
    std::cout << "image names in the code (" << uses.size() << " uses):\n";
    for (auto& u : uses)
        std::cout << "  " << (u.live ? "live " : "main ") << u.name << " -> "
                  << (fileFor(u, root / "resources").empty() ? "MISSING" : fileFor(u, root / "resources"))
                  << "  (" << u.where << ")\n";
    // Names the check must see: direct calls, a ternary, a marked table and a numbered series.
    auto has = [&](const std::string& name) {
        return std::any_of(uses.begin(), uses.end(), [&](const NameUse& u) { return u.name == name; });
    };
    for (const char* name : {"btn_return", "举手", "OV播放", "信号差", "颜色12-选中", "手机photo"})
        EXPECT_TRUE(has(name)) << name;
    EXPECT_FALSE(has("tab_home"));  // only in a comment
    for (auto& problem : missingImages(root)) ADD_FAILURE() << problem;
}

TEST(ImageNames, AMissingFileFailsNamingTheCodeThatAsks) {
    const fs::path root = fs::temp_directory_path() / "orvi-image-names";
    fs::remove_all(root);
    fs::create_directories(root / "live" / "tools");
    fs::create_directories(root / "resources" / "resources.bundle" / "image");
    std::ofstream(root / "live" / "tools" / "Panel.cpp")
        << "// Image::named(\"in_a_comment\")\n"
           "auto a = Util::setImageName(on ? \"开\" : \"关\");\n"
           "constexpr const char* kIcons[] = {ImageNames::live(\"信号优\")};\n"
           "auto b = ImageNames::liveSeries(\"颜色{}\", 1, 2);\n"
           "auto c = platform::Image::named(\"btn_back\");\n"
           "auto d = platform::Image::named(\"resources.bundle/image/\" + name);\n";
    for (const char* f : {"开@2x.png", "关@2x.png", "信号优@2x.png", "颜色1@2x.png"})
        std::ofstream(root / "resources" / "resources.bundle" / "image" / f) << "x";
    std::ofstream(root / "resources" / "btn_back.png") << "x";
    EXPECT_EQ(missingImages(root),
              std::vector<std::string>{
                  "no file for the live-library image \"颜色2\" asked for at live/tools/Panel.cpp:4"});
    fs::remove(root / "resources" / "btn_back.png");
    EXPECT_EQ(missingImages(root).size(), 2u);
    fs::remove_all(root);
}

TEST(ImageNames, AMissingImageAtRunTimeIsLoggedOnceAndGivesNothing) {
    platform::ScopedLogCapture log;
    EXPECT_EQ(platform::Image::named("no-such-image-anywhere"), nullptr);
    EXPECT_EQ(platform::Image::named("no-such-image-anywhere"), nullptr);
    int lines = 0;
    for (auto& l : log.sink().lines())
        if (l.text.find("no-such-image-anywhere") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(ImageNames::liveSeries("颜色{}-选中", 11, 12),
              (std::vector<std::string>{"颜色11-选中", "颜色12-选中"}));
}

}  // namespace
