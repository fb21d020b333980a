// The key file that stands in for the registry.
#include "platform/key_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/iconv_ref.h"
#include "tests/support/temp_tree.h"

namespace {

// Checks the key-file lookup by writing registry-export text into a temporary tree and reading it
// back through KeyOpen, KeyQueryValue and KeyClose. The file path is shared by the whole process:
// KeyFileFixture sets it in its constructor and clears it in its destructor, so only one fixture
// may be alive at a time. Query turns each outcome, a missing key, a missing value or the wrong
// type, into a marker string, so the tables can list plain expected texts. The key here omits the
// root name because KeyOpen takes the root as its own argument, while section lines spell it out.
const char kKey[] = "SOFTWARE\\Maker\\Product\\1.0\\SAMPLE";

// Points the layer at a key file holding the text for the life of the object.
class KeyFileFixture {
public:
    // The file is written before the path is set, so it is there whether the layer reads it at
    // once or at the first lookup.
    explicit KeyFileFixture(const std::string& text) {
        m_tree.Write("player.reg", text);
        SetKeyFilePath(m_tree.Internal("player.reg").c_str());
    }
    // This body runs before m_tree is destroyed, so the layer lets go of the path while the tree
    // still exists.
    ~KeyFileFixture() { SetKeyFilePath(nullptr); }
    const TempTree& Tree() const { return m_tree; }

private:
    TempTree m_tree;
};

// The string value of kKey, or "<missing>" / "<no key>" / "<not a string>".
std::string Query(const char* key, const char* name) {
    KEYHANDLE h;
    if (!KeyOpen(HKEY_LOCAL_MACHINE, key, &h)) return "<no key>";
    uint32_t type = 0, size = 0;
    std::string out;
    // A null buffer asks for type and size only; the size counts the terminating zero, so "abc"
    // gives 4 and an empty value 1.
    if (!KeyQueryValue(h, name, &type, nullptr, &size)) out = "<missing>";
    else if (type != KEYVALUE_STRING) out = "<not a string>";
    else {
        // Filled with '#' so that the zero checked at the end must have been written by the call.
        std::string buf(size, '#');
        uint32_t got = size;
        EXPECT_EQ(KeyQueryValue(h, name, &type, buf.data(), &got), 1);
        EXPECT_EQ(got, size);
        EXPECT_EQ(buf.back(), '\0');
        out = buf.substr(0, size - 1);
    }
    EXPECT_EQ(KeyClose(h), 1);
    return out;
}

}  // namespace

TEST(KeyFile, ValuesOfTheRegistryExportLayout) {
    // The first three lines end in CR LF and the rest in LF, and a byte order mark stands before
    // the comment, so the reader has to take all of these.
    KeyFileFixture fixture(
        "\xEF\xBB\xBF; exported key\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Product\\1.0\\SAMPLE]\r\n"
        "\"Bgd\"=\"/srv/kit/Sample/Bgd\"\r\n"
        "\"Quoted\"=\"a \\\"b\\\" c\\\\d\"\n"
        "\"Count\"=dword:00000001\n"
        "\"Bad\"=\"\xC3\x28\"\n"
        "\"Gbk\"=\"/srv/游戏\"\n"
        "\"Emoji\"=\"/srv/\xF0\x9F\x98\x80\"\n"
        "\"Open\"=\"no end\n"
        "\"Twice\"=\"first\"\n"
        "  \"Twice\" = \"second\"  \n"
        "\"Empty\"=\"\"\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
        "\"Se\"=\"/elsewhere\"\n"
        "[hkey_local_machine\\software\\maker\\product\\1.0\\sample]\n"
        "\"Se\"=\"/srv/kit/Sample/Se\"\n");
    // "SOFTWARE\Make" is a textual prefix of a real key but not a whole path component, so it must
    // not open, while "SOFTWARE\Maker" does open without having a section of its own.
    struct Case {
        const char* key;
        const char* name;
        std::string expect;
    } cases[] = {
        {kKey, "Bgd", "/srv/kit/Sample/Bgd"},
        {kKey, "BGD", "/srv/kit/Sample/Bgd"},                    // names in any letter case
        {"software\\MAKER\\product\\1.0\\sample", "bgd", "/srv/kit/Sample/Bgd"},
        {kKey, "Quoted", "a \"b\" c\\d"},
        {kKey, "Count", "<not a string>"},
        {kKey, "Bad", "<missing>"},                              // not UTF-8
        {kKey, "Gbk", "/srv/" + IconvUtf8ToCp936("游戏")},         // handed out in code page 936
        {kKey, "Emoji", "<missing>"},                            // outside code page 936
        {kKey, "Open", "<missing>"},                             // unterminated quote
        {kKey, "Twice", "second"},                               // the later line wins
        {kKey, "Empty", ""},
        {kKey, "Se", "/srv/kit/Sample/Se"},                      // the key's second section
        {kKey, "Movie", "<missing>"},
        {"SOFTWARE\\Maker", "Bgd", "<missing>"},                 // a key above a section exists
        {"SOFTWARE\\Make", "Bgd", "<no key>"},
        {"SOFTWARE\\Maker\\Product\\1.0\\SAMPLE\\x", "Bgd", "<no key>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.name);
        EXPECT_EQ(Query(c.key, c.name), c.expect);
    }
}

TEST(KeyFile, SizesAndHandles) {
    KeyFileFixture fixture("[HKEY_LOCAL_MACHINE\\K]\n\"V\"=\"abc\"\n");
    KEYHANDLE h;
    ASSERT_EQ(KeyOpen(HKEY_LOCAL_MACHINE, "K", &h), 1);
    // Three bytes are one short for "abc" and its zero. The failed call leaves the buffer alone
    // and stores 4 in size, which lets the next call succeed with the same variable.
    uint32_t type = 0, size = 3;
    char buf[8] = "#######";
    EXPECT_EQ(KeyQueryValue(h, "V", &type, buf, &size), 0);  // 4 bytes needed
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buf, "#######");
    EXPECT_EQ(KeyQueryValue(h, "V", &type, buf, &size), 1);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(KeyQueryValue(h, nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(KeyQueryValue(nullptr, "V", &type, nullptr, &size), 0);
    EXPECT_EQ(KeyClose(h), 1);
    EXPECT_EQ(KeyClose(nullptr), 0);
    EXPECT_EQ(KeyClose(HKEY_LOCAL_MACHINE), 1);
    // h still holds the closed handle here, so the null seen afterwards proves that a failed open
    // overwrites it.
    EXPECT_EQ(KeyOpen(nullptr, "K", &h), 0);
    EXPECT_EQ(h, nullptr);
    // The root key itself holds no values; the sub-key "" is the parent.
    EXPECT_EQ(Query("", "V"), "<missing>");
    EXPECT_EQ(Query("k", "v"), "abc");
}

TEST(KeyFile, NoFileOrDamagedFileIsNoValue) {
    KEYHANDLE h;
    SetKeyFilePath(nullptr);
    EXPECT_EQ(IsKeyFilePathSet(), 0);
    EXPECT_EQ(KeyOpen(HKEY_LOCAL_MACHINE, kKey, &h), 0);

    TempTree tree;
    SetKeyFilePath(tree.Internal("missing.reg").c_str());
    EXPECT_EQ(IsKeyFilePathSet(), 1);
    EXPECT_EQ(KeyOpen(HKEY_LOCAL_MACHINE, kKey, &h), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so a layer that did not
    // guard against it would hang here.
    tree.MakeFifo("fifo.reg");
    SetKeyFilePath(tree.Internal("fifo.reg").c_str());
    EXPECT_EQ(KeyOpen(HKEY_LOCAL_MACHINE, kKey, &h), 0);
    SetKeyFilePath(nullptr);

    std::string section = std::string("[HKEY_LOCAL_MACHINE\\") + kKey + "]\n";
    std::string binary;
    // 37 is odd, so every run of 256 bytes holds each byte value once, line ends, quotes, brackets
    // and zeros included.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37 % 256);
    struct Case {
        const char* what;
        std::string text;
        const char* name;
        const char* expect;
    } cases[] = {
        {"empty", "", "Bgd", "<no key>"},
        {"binary", binary, "Bgd", "<no key>"},
        {"binary value", section + binary, "Bgd", "<missing>"},
        {"long line", section + "\"Bgd\"=\"" + std::string(1 << 20, 'a') + "\"\n\"Se\"=\"/se\"\n", "Se", "/se"},
        {"section not closed", "[HKEY_LOCAL_MACHINE\\" + std::string(kKey) + "\n\"Bgd\"=\"x\"\n", "Bgd", "<no key>"},
        {"value before any section", "\"Bgd\"=\"x\"\n" + section, "Bgd", "<missing>"},
        {"text after the value", section + "\"Bgd\"=\"x\" y\n", "Bgd", "<missing>"},
        {"zero byte", section + std::string("\"Bgd\"=\"a\0b\"\n", 13), "Bgd", "<missing>"},
        {"no newline at the end", section + "\"Bgd\"=\"x\"", "Bgd", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own file, and the path is cleared again before the next row.
        KeyFileFixture fixture(c.text);
        EXPECT_EQ(Query(kKey, c.name), c.expect);
    }
}
