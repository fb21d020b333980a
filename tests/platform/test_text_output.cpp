// The literal-text mechanism, the CP936/UTF-8 edge conversion and the debugger output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "foundation/cp936.h"
#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "tests/support/debug_capture.h"
#include "tests/support/iconv_ref.h"

TEST(Cp936Literal, MatchesIconv) {
    const char* cases[][2] = {
        {"尺寸无法缩小。ExpandBuffer\n", "尺寸无法缩小。ExpandBuffer\n"_cp936},
        {"Index不正确。GetStringHead\n", "Index不正确。GetStringHead\n"_cp936},
        {"晨星互动剧本工坊２_boot", "晨星互动剧本工坊２_boot"_cp936},
        {"[警告] ", "[警告] "_cp936},
        {"plain ASCII", "plain ASCII"_cp936},
        {"", ""_cp936},
    };
    // Building a std::string from the literal stops at the first NUL, so this checks its
    // terminator as well as its bytes. A failure prints the UTF-8 source text.
    for (auto& c : cases) EXPECT_EQ(IconvUtf8ToCp936(c[0]), std::string(c[1])) << c[0];
}

TEST(TextEncoding, RoundTripsAndReplacesDamage) {
    std::string gbk = IconvUtf8ToCp936("宋体 abc");
    EXPECT_EQ(Cp936ToUtf8(gbk), "宋体 abc");
    EXPECT_EQ(Utf8ToCp936("宋体 abc"), gbk);
    // A cut lead byte at the end, and a lead byte followed by an invalid trail byte.
    EXPECT_EQ(Cp936ToUtf8(std::string("ab\xB3", 3)), "ab?");
    // Only the lead byte becomes a question mark. The byte 01 cannot complete the pair, so it is
    // not swallowed but comes out as itself.
    EXPECT_EQ(Cp936ToUtf8(std::string("\xB3\x01z", 3)), "?\x01z");
    // A character CP936 lacks.
    EXPECT_EQ(Utf8ToCp936("a😀b"), "a?b");
}

TEST(DebugOutput, CaptureReceivesRawBytes) {
    DebugCapture capture;
    DebugOutputWrite("尺寸无法缩小。ExpandBuffer\n"_cp936);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], IconvUtf8ToCp936("尺寸无法缩小。ExpandBuffer\n"));
}

// Redirects stderr into a temporary file for the test's scope.
struct StderrToFile {
    // Both members are set before the constructor body runs, so the real stderr is already saved
    // when dup2 replaces it.
    FILE* f = std::tmpfile();
    int saved = dup(STDERR_FILENO);
    StderrToFile() { dup2(fileno(f), STDERR_FILENO); }
    ~StderrToFile() {
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::fclose(f);
    }
    std::string Read() {
        std::string s;
        // The duplicated descriptor shares its file offset with f, so the writes to stderr leave
        // it at the end. Without the rewind the first fgetc would give EOF.
        std::rewind(f);
        int c;
        while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
        return s;
    }
};

TEST(DebugOutput, StderrGetsUtf8AndCutLinesArriveWhole) {
    StderrToFile err;
    DebugOutputWrite("尺寸无法缩小。ExpandBuffer\n"_cp936);
    // This line ends in half a character and has no newline, yet it must still appear, with a
    // question mark for the lead byte.
    std::string cut = std::string("cut ") + "\xB3";
    DebugOutputWrite(cut.c_str());
    EXPECT_EQ(err.Read(), "尺寸无法缩小。ExpandBuffer\ncut ?");
}

TEST(DebugOutput, ConcurrentLinesStayWhole) {
    DebugCapture capture;
    auto writer = [](char tag) {
        std::string line = std::string(40, tag) + "\n";
        for (int i = 0; i < 1000; ++i) DebugOutputWrite(line.c_str());
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    // Both writers are joined first, so the capture is complete: 2 threads times 1000 lines. A
    // line mixed from both tags would match neither string below.
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2000u);
    for (const auto& l : lines) EXPECT_TRUE(l == std::string(40, 'a') + "\n" || l == std::string(40, 'b') + "\n");
}
