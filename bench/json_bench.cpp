// The JSON parser on a realistic 1 MB reply (a course list as the service sends it), plain and
// keeping exact number texts, and on the two shapes that once cost more than their size: one long
// key over thousands of decimals (a member's privilege text), and an object of 8,000 keys.
#include "platform/json/Json.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <string>

using namespace platform;

namespace {

// {"errorcode":0,"errormsg":"","data":{"list":[course, …]}} of about `bytes` bytes.
std::string courseList(std::size_t bytes) {
    std::string text = R"({"errorcode":0,"errormsg":"","data":{"total":0,"list":[)";
    // The size is checked before each course is added, so the text ends less than one course past
    // `bytes`, plus the closing braces.
    for (int i = 0; text.size() < bytes; ++i) {
        // Doubled braces are fmt's escape for literal ones. The fields vary with i: 305 gives
        // course_id 100305, price 5.05 and start_time 1700000000305.
        text += fmt::format(
            R"({{"course_id":{},"course_name":"高中数学 · 第{}讲 函数与导数","price":{}.{:02},)"
            R"("original_price":199.00,"discount":0.85,"start_time":1700000000{:03},"status":{},)"
            R"("teacher":{{"user_id":{},"nickname":"李老师","avatar":"https://img.example.test/a/{}.png",)"
            R"("score":4.{}}},"tags":["直播","回放","math"],"is_buy":false,"remark":null,)"
            R"("detail":"Lessons with live practice, notes and a weekly quiz. \"Open\" to every grade."}},)",
            100000 + i, i % 48 + 1, i % 300, i % 100, i % 1000, i % 4, 9000 + i % 50, i % 50, i % 10);
    }
    // Each course ends with a comma, which JSON forbids before a closing bracket, so the last one
    // is overwritten.
    text.back() = ']';
    text += "}}";
    return text;
}

// One 24,000-byte key holds an array of 12,000 decimals; i = 107 writes 7.07.
std::string longKeyOverDecimals() {
    std::string text = R"({"privilege": {")" + std::string(24000, 'k') + R"(": [)";
    for (int i = 0; i < 12000; ++i) text += fmt::format("{}.{:02},", i % 100, i % 100);
    text.back() = ']';
    return text + "}}";
}

// The keys are all distinct, as each carries its index: i = 42 writes "key42":42.
std::string manyKeys() {
    std::string text = "{";
    for (int i = 0; i < 8000; ++i) text += fmt::format(R"("key{}":{},)", i, i);
    text.back() = '}';
    return text;
}

// Document picks the parser at compile time, so the timed loop has no branch for it. The result is
// local to the iteration, so freeing it is timed as well.
template <bool Document>
void parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        if constexpr (Document) {
            auto doc = parseJsonDocument(text);
            if (!doc) state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(doc);
        } else {
            auto value = parseJson(text);
            if (!value) state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(value);
        }
    }
    // Iterations times input size lets the library report bytes per second, which makes inputs of
    // different sizes comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseCourseList(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the text is built once, outside the timed loop.
    static const std::string text = courseList(1 << 20);
    parse<false>(state, text);
}
BENCHMARK(BM_ParseCourseList)->Unit(benchmark::kMillisecond);

void BM_ParseCourseListDocument(benchmark::State& state) {
    static const std::string text = courseList(1 << 20);
    parse<true>(state, text);
}
BENCHMARK(BM_ParseCourseListDocument)->Unit(benchmark::kMillisecond);

void BM_ParseLongKeyOverDecimalsDocument(benchmark::State& state) {
    static const std::string text = longKeyOverDecimals();
    parse<true>(state, text);
}
BENCHMARK(BM_ParseLongKeyOverDecimalsDocument)->Unit(benchmark::kMillisecond);

void BM_ParseManyKeys(benchmark::State& state) {
    static const std::string text = manyKeys();
    parse<false>(state, text);
}
BENCHMARK(BM_ParseManyKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
