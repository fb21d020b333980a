/*
 * Produces sample data for packing: synthetic game blocks, text, pictures and random bytes. Each
 * synthetic generator starts its own CORPUSRANDOM from a fixed seed, so its bytes do not depend on
 * which others ran before; adding or removing a draw inside one changes what follows in that item.
 * Blocks are written as little-endian fields by the Put helpers, and sizes known only at the end
 * are patched in by the Set helpers. Prose and pictures come from files of installed packages and
 * are left out when absent. CorpusAll gathers everything into one list.
 */
#include "tests/support/corpus.h"

#include <iconv.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/iconv_ref.h"

namespace {

void PutU16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    PutU16(v, x & 0xFFFF);
    PutU16(v, x >> 16);
}

// Overwrites bytes that must already exist, so the vector has to reach at least at + 4.
void SetU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; i++) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

void SetU16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}

// Words of the sample texts, in UTF-8; converted to CP936 once.
const char* const kWords[] = {
    "今天", "我们", "一起", "去", "学校", "图书馆", "看书", "吧", "你", "好像", "有点", "累了",
    "明天", "周末", "天气", "很好", "公园", "散步", "喜欢", "音乐", "电影", "老师", "同学", "朋友",
    "约会", "礼物", "生日", "快乐", "谢谢", "对不起", "没关系", "真的", "吗", "时候", "已经", "下午",
    "晚上", "咖啡", "商店", "海边", "夏天", "樱花", "考试", "成绩", "社团", "活动", "小明", "美雪",
    "学长", "学姐", "心情", "好感度", "上升", "下降", "事件", "开始", "结束", "选择", "回答", "等待",
};
const char* const kPunct[] = {"，", "。", "！", "？", "……", "「", "」", "、"};

const std::vector<std::string>& Cp936Words() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        for (const char* s : kWords) w.push_back(IconvUtf8ToCp936(s));
        return w;
    }();
    return words;
}

const std::vector<std::string>& Cp936Punct() {
    static const std::vector<std::string> punct = [] {
        std::vector<std::string> p;
        for (const char* s : kPunct) p.push_back(IconvUtf8ToCp936(s));
        return p;
    }();
    return punct;
}

// About one word in five is followed by a comma or full stop, and the end is a full stop,
// exclamation or question mark. The optional tail is literal text: a backslash and an n, not a
// line break, and a %d placeholder.
std::string Sentence(CORPUSRANDOM& rnd, uint32_t nWords) {
    const auto& words = Cp936Words();
    const auto& punct = Cp936Punct();
    std::string s;
    for (uint32_t i = 0; i < nWords; i++) {
        s += words[rnd.Below(static_cast<uint32_t>(words.size()))];
        if (rnd.Below(5) == 0) s += punct[rnd.Below(2)];
    }
    s += punct[1 + rnd.Below(3)];
    if (rnd.Below(6) == 0) s += "\\n";
    if (rnd.Below(9) == 0) s += "%d";
    return s;
}

// The size counts its own four bytes and the text padded to a multiple of four with at least one
// zero. Five bytes of text give 12 (4 + 5 + 3 zeros), four also give 12 (4 + 4 + 4 zeros), and
// empty text gives 8.
void PutStringItem(std::vector<uint8_t>& v, const std::string& text) {
    uint32_t size = static_cast<uint32_t>(text.size() / 4 * 4 + 8);
    PutU32(v, size);
    size_t at = v.size();
    v.resize(at + size - 4, 0);
    std::memcpy(v.data() + at, text.data(), text.size());
}

std::vector<uint8_t> ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Skipped(const char* what, const char* package) {
    std::fprintf(stderr, "corpus: %s skipped (package %s not installed)\n", what, package);
}

// A 12-byte parameter reference of a command: owner kind, type, number, character.
void PutParamRef(std::vector<uint8_t>& v, CORPUSRANDOM& rnd) {
    v.push_back(static_cast<uint8_t>(rnd.Below(3)));
    v.push_back(static_cast<uint8_t>(rnd.Below(8)));
    PutU16(v, 0);
    PutU32(v, rnd.Below(400));
    PutU32(v, rnd.Below(4) ? 0xFFFFFFFFu : rnd.Below(20));
}

// Appends one command: a code word, its length in bytes, then the arguments. Four in ten are
// 16-byte messages, two in ten 36-byte parameter commands, and the rest carry one to six words, so
// 8 to 28 bytes. The last group can draw the same codes as the first two, so only the length word
// tells where the next command starts.
void PutCommand(std::vector<uint8_t>& v, CORPUSRANDOM& rnd) {
    // Commands as an author's events use them: message and display commands most often.
    static const uint16_t kCodes[] = {0x1100, 0x1101, 0x1200, 0x1201, 0x1202, 0x1300, 0x1301, 0x1400, 0x1500,
                                      0x1501, 0x1600, 0x1700, 0x1730, 0x1731, 0x1800, 0x1900, 0x1A00, 0x1B00,
                                      0x1C00, 0x1D00, 0x1E00, 0x1F00, 0x1F10, 0x1F30};
    uint32_t kind = rnd.Below(10);
    size_t start = v.size();
    uint32_t code;
    if (kind < 4) {
        code = 0x1200;  // a message: string id, face, wait
        // The codes stay below 0x4000, which leaves the top two bits free for a random value from
        // 0 to 3.
        PutU16(v, code | (rnd.Below(4) << 14));
        PutU16(v, 0);
        // The range equals the 3000 strings made by CorpusStringBlock, so each id has an item
        // there.
        PutU32(v, rnd.Below(3000));
        PutU32(v, rnd.Below(3) ? 0xFFFFFFFFu : rnd.Below(40));
        PutU16(v, rnd.Below(2) ? 0x8000 : rnd.Below(120));
        PutU16(v, 0);
    } else if (kind < 6) {
        code = 0x1100 + rnd.Below(6);  // a parameter command, 36 bytes
        PutU16(v, code | (rnd.Below(4) << 14));
        PutU16(v, 0);
        PutParamRef(v, rnd);
        PutU32(v, rnd.Below(4));
        PutParamRef(v, rnd);
        PutU32(v, rnd.Below(100));
    } else {
        code = kCodes[rnd.Below(sizeof kCodes / sizeof kCodes[0])];
        PutU16(v, code | (rnd.Below(4) << 14));
        PutU16(v, 0);
        uint32_t words = 1 + rnd.Below(6);
        for (uint32_t i = 0; i < words; i++) {
            uint32_t r = rnd.Below(6);
            PutU32(v, r == 0 ? 0xFFFFFFFFu : r < 3 ? 0 : rnd.Below(r == 5 ? 640 : 16));
        }
    }
    SetU16(v, start + 2, static_cast<uint32_t>(v.size() - start));
}

}  // namespace

std::vector<uint8_t> CorpusRandomBytes(uint32_t dwLength, uint32_t dwSeed) {
    CORPUSRANDOM rnd(dwSeed);
    std::vector<uint8_t> v(dwLength);
    for (auto& b : v) b = static_cast<uint8_t>(rnd.Next());
    return v;
}

// Adds whole lines until the length is reached and does not cut the last one, so no two-byte
// character is split. The result can be longer than dwLength; a length of 0 gives an empty vector.
std::vector<uint8_t> CorpusCp936Text(uint32_t dwLength, uint32_t dwSeed) {
    CORPUSRANDOM rnd(dwSeed);
    std::string s;
    while (s.size() < dwLength) s += Sentence(rnd, 3 + rnd.Below(12)) + "\r\n";
    return std::vector<uint8_t>(s.begin(), s.end());
}

CORPUSITEM CorpusEventCommands() {
    CORPUSRANDOM rnd(101);
    CORPUSITEM item{"events", {}, 0, 0};
    auto& v = item.data;
    for (uint32_t ev = 0; ev < 600; ev++) {
        size_t start = v.size();
        if (rnd.Below(12) == 0) {  // an unused event number: an empty item
            // The size word counts itself, so 4 means nothing follows. The item is still counted,
            // which keeps an item's position equal to its event number.
            PutU32(v, 4);
            item.dwCount++;
            continue;
        }
        PutU32(v, 0);
        // The header takes 20 bytes with the size word (4 + 4 + 2 + 2 + 4 + 4), so this value
        // equals the offset of the first command.
        PutU32(v, 20);
        PutU16(v, rnd.Below(10) == 0 ? 0x1000 + rnd.Below(3) : 0);
        PutU16(v, rnd.Below(4));
        PutU32(v, ev);
        PutU32(v, rnd.Below(50));
        uint32_t commands = 3 + rnd.Below(50);
        for (uint32_t c = 0; c < commands; c++) {
            if (rnd.Below(15) == 0) {  // a two-arm branch block
                // Drawn once and used in the head, both arms and the end, so the four records
                // agree. Without the bit the codes are 0x2002, 0x2040, 0x2041 and 0x20C0; with it,
                // 0x3002 and so on. Each arm holds exactly one command.
                uint32_t kindBits = rnd.Below(2) ? 0x1000 : 0x0000;
                PutU16(v, 0x2000 | kindBits | 0x00 | 2);
                PutU16(v, 8);
                PutU32(v, rnd.Below(64));
                for (uint32_t arm = 0; arm < 2; arm++) {
                    PutU16(v, 0x2000 | kindBits | 0x40 | arm);
                    PutU16(v, 8);
                    PutU32(v, rnd.Below(3000));
                    PutCommand(v, rnd);
                }
                PutU16(v, 0x2000 | kindBits | 0xC0);
                PutU16(v, 4);
            } else {
                PutCommand(v, rnd);
            }
        }
        PutU16(v, 0x1000);  // event end
        PutU16(v, 4);
        while ((v.size() - start) % 4) v.push_back(0);
        // Patched after the padding, so start plus size is where the next item begins.
        SetU32(v, start, static_cast<uint32_t>(v.size() - start));
        item.dwCount++;
    }
    return item;
}

CORPUSITEM CorpusStringBlock() {
    CORPUSRANDOM rnd(202);
    CORPUSITEM item{"strings", {}, 0, 0};
    for (uint32_t i = 0; i < 3000; i++) {
        uint32_t r = rnd.Below(20);
        // One string in twenty is empty, three in twenty have one or two words, and the others
        // have up to 14.
        std::string text = r == 0 ? std::string() : Sentence(rnd, 1 + rnd.Below(r < 4 ? 2 : 14));
        PutStringItem(item.data, text);
        item.dwCount++;
    }
    return item;
}

CORPUSITEM CorpusScreenStates() {
    constexpr uint32_t kSize = 1456;
    CORPUSRANDOM rnd(303);
    CORPUSITEM item{"scrnstate", std::vector<uint8_t>(256 * kSize, 0), kSize, 256};
    auto& v = item.data;
    // The other 252 records stay all zero, leaving long runs of equal bytes in the 372736-byte
    // block.
    for (uint32_t level = 0; level < 4; level++) {  // a game in progress uses the lowest levels
        size_t at = level * kSize;
        SetU32(v, at + 4, rnd.Below(60));
        // Offsets run from 8 to 732, so the last word ends just before the field at 736. Draws may
        // hit the same word twice, so fewer than 40 can end up set.
        for (uint32_t k = 0; k < 40; k++) SetU32(v, at + 8 + 4 * rnd.Below(182), rnd.Below(640));
        SetU32(v, at + 736, rnd.Below(2));
        uint32_t pages = 1 + rnd.Below(4);
        SetU16(v, at + 742, pages);
        for (uint32_t p = 0; p < pages; p++) {
            size_t page = at + 744 + 72 * p;
            v[page] = 0;
            SetU32(v, page + 4, rnd.Below(400));
            SetU32(v, page + 8, 0xFFFFFFFFu);
            SetU32(v, page + 12, rnd.Below(60));
            std::string caption = Sentence(rnd, 1);
            // The caption has the last 16 bytes of the 72-byte page. Copying at most 15 keeps a
            // terminating zero and stays out of the next page.
            std::memcpy(v.data() + page + 56, caption.data(), std::min<size_t>(caption.size(), 15));
        }
        SetU32(v, at + 1320, rnd.Below(pages));
        SetU32(v, at + 1324, 0xFFFFFFFFu);
        uint32_t tags = rnd.Below(12);
        // Used entries come first and the rest hold 0xFFFFFFFF. The 32 words fill the record
        // exactly: 1328 + 128 = 1456.
        for (uint32_t t = 0; t < 32; t++) SetU32(v, at + 1328 + 4 * t, t < tags ? rnd.Below(100) : 0xFFFFFFFFu);
    }
    return item;
}

CORPUSITEM CorpusLinkBuffer() {
    // The hourly command schedule: 192 chain heads (day kind x hour) of 592-byte slots, most of
    // them empty, some chained to further slots.
    constexpr uint32_t kSize = 592;
    constexpr uint32_t kHeads = 192;
    CORPUSRANDOM rnd(404);
    CORPUSITEM item{"links", {}, kSize, 0};
    auto& v = item.data;
    std::vector<uint32_t> extra;
    uint32_t count = kHeads;
    std::vector<uint32_t> next(kHeads, 0xFFFFFFFEu);
    // Links are settled before the buffer is allocated, because they decide its size. Further
    // slots are numbered from 192 on: if head 5 is the first one chained, next[5] is 192 and
    // extra[0] is 5, so slot 192 later takes its hour from head 5. A chain has at most two slots
    // and ends with 0xFFFFFFFE.
    for (uint32_t h = 0; h < kHeads; h++) {
        if (rnd.Below(5) == 0) {
            next[h] = count;
            extra.push_back(h);
            count++;
        }
    }
    v.assign(size_t{count} * kSize, 0);
    for (uint32_t i = 0; i < count; i++) {
        size_t at = size_t{i} * kSize;
        uint32_t hour = i < kHeads ? i % 24 : extra[i - kHeads] % 24;
        SetU32(v, at, i < kHeads ? next[i] : 0xFFFFFFFEu);
        // Slots outside hours 8 to 22 stay empty, and so does about a third of those inside. That
        // fills 15/24 times 2/3, or roughly 42 percent.
        uint32_t kind = (hour >= 8 && hour <= 22 && rnd.Below(3)) ? 1 + rnd.Below(3) : 0;
        SetU32(v, at + 4, kind);
        if (kind == 1) {
            SetU16(v, at + 10, 1 + rnd.Below(3));
            for (uint32_t p = 0; p < 3; p++) {
                SetU32(v, at + 12 + 72 * p + 4, rnd.Below(400));
                SetU32(v, at + 12 + 72 * p + 12, rnd.Below(60));
            }
        } else if (kind == 2) {
            v[at + 8] = static_cast<uint8_t>(rnd.Below(2));
            SetU32(v, at + 16, rnd.Below(400));
        } else if (kind == 3) {
            SetU32(v, at + 12, rnd.Below(8));
        }
    }
    item.dwCount = count;
    return item;
}

CORPUSITEM CorpusValueItems() {
    // Item 0 of the variable values: the size word, then 3400 four-byte values (numbers, switches,
    // dates and times by range), then the text values of the string variables.
    CORPUSRANDOM rnd(505);
    CORPUSITEM item{"values", {}, 0, 1};
    auto& v = item.data;
    PutU32(v, 0);
    for (uint32_t n = 0; n < 3400; n++) {
        uint32_t x = 0;
        uint32_t r = rnd.Below(10);
        if (n < 1000) {
            x = r < 6 ? 0 : rnd.Below(r < 9 ? 100 : 100000);
        } else if (n < 2000) {
            x = r < 7 ? 0 : 1;
        } else if (n < 3000) {
            // Year, month and day sit at bits 14, 10 and 5, with a separate draw from 0 to 6 below
            // them. 15 March 2001 with 4 gives 32784384 + 3072 + 480 + 4 = 32787940. Days stop at
            // 28 so that they exist in each month.
            x = r < 5 ? 0 : ((2000 + rnd.Below(3)) << 14) | ((1 + rnd.Below(12)) << 10) | ((1 + rnd.Below(28)) << 5) | rnd.Below(7);
        } else {
            // Hours start at bit 6, since minutes below 60 fit in six bits: 13:45 is 13 * 64 + 45
            // = 877.
            x = r < 5 ? 0 : (rnd.Below(24) << 6) | rnd.Below(60);
        }
        PutU32(v, x);
    }
    for (uint32_t s = 0; s < 100; s++) {
        std::string text = rnd.Below(3) ? std::string() : Sentence(rnd, 1 + rnd.Below(3));
        // Nothing is cut here: three words of 6 bytes, three marks of 2, the end mark and both
        // tails come to 30 at most, so two or more zeros remain.
        text.resize(32, '\0');
        v.insert(v.end(), text.begin(), text.end());
    }
    // The total includes the size word itself: 4 + 3400 * 4 + 100 * 32 = 16804.
    SetU32(v, 0, static_cast<uint32_t>(v.size()));
    return item;
}

std::vector<CORPUSITEM> CorpusGameBlocks() {
    return {CorpusEventCommands(), CorpusStringBlock(), CorpusScreenStates(), CorpusLinkBuffer(),
            CorpusValueItems()};
}

std::vector<uint8_t> CorpusChineseProse() {
    std::vector<uint8_t> utf8 = ReadWholeFile("/usr/share/games/fortunes/chinese");
    if (utf8.empty()) {
        Skipped("Chinese prose", "fortunes-zh");
        return {};
    }
    iconv_t cd = iconv_open("CP936", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // CP936 needs no more bytes for a character than UTF-8 does, so the input size is enough room.
    std::vector<uint8_t> out(utf8.size() + 16);
    char* in = reinterpret_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = reinterpret_cast<char*>(out.data());
    size_t oLeft = out.size();
    while (inLeft > 0) {
        // On an error iconv leaves both pointers at the character it stopped on, so the loop can
        // step over it and carry on. Any other failure ends the loop and keeps what was converted
        // so far.
        if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // Drop the character that has no CP936 form (or a broken sequence), as iconv -c does.
        size_t skip = 1;
        unsigned char lead = static_cast<unsigned char>(*in);
        if (lead >= 0xF0) skip = 4;
        else if (lead >= 0xE0) skip = 3;
        else if (lead >= 0xC0) skip = 2;
        // A sequence broken off at the end of the file can be shorter than its lead byte says;
        // without the limit inLeft would wrap around.
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    out.resize(out.size() - oLeft);
    return out;
}

std::vector<uint8_t> CorpusEnglishText() {
    std::vector<uint8_t> v = ReadWholeFile("/usr/share/common-licenses/GPL-3");
    if (v.empty()) Skipped("English text", "base-files");
    return v;
}

namespace {

std::vector<std::filesystem::path> GrubBackgrounds() {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator("/usr/share/desktop-base", ec)) {
        // Links are passed over so that a theme reached through one is not listed a second time.
        // With the error code given, a missing folder simply yields no entries.
        if (e.is_symlink(ec) || !e.is_directory(ec)) continue;
        std::string name = e.path().filename().string();
        if (name.size() < 7 || name.compare(name.size() - 6, 6, "-theme") != 0) continue;
        auto png = e.path() / "grub" / "grub-4x3.png";
        if (std::filesystem::is_regular_file(png, ec)) paths.push_back(png);
    }
    // Directory order is unspecified; sorting fixes the order of the items and which 8-bit picture
    // is found first.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Reads a 640x480 PNG through libpng's simplified interface: colour-mapped (8-bit indices) when
// bPalette, else as B, G, R bytes. Empty when the file is not such a picture.
std::vector<uint8_t> ReadGrubPicture(const std::filesystem::path& path, bool bPalette, bool* lpWasPalette) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    *lpWasPalette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    // Only the header has been read by now, so a rejected picture costs no decoding. This exit has
    // to free the image itself; png_image_finish_read does so on its own.
    if (image.width != 640 || image.height != 480 || *lpWasPalette != bPalette) {
        png_image_free(&image);
        return {};
    }
    std::vector<uint8_t> pixels;
    if (bPalette) {
        image.format = PNG_FORMAT_BGR_COLORMAP;
        pixels.resize(640 * 480);
        // The size macro reads image.format, so the format must be set first. The colours are then
        // discarded and only the indices returned.
        std::vector<uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 640, colormap.data())) return {};
    } else {
        image.format = PNG_FORMAT_BGR;
        pixels.resize(640 * 480 * 3);
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 1920, nullptr)) return {};
    }
    return pixels;
}

}  // namespace

std::vector<CORPUSITEM> CorpusBackgrounds24() {
    std::vector<CORPUSITEM> items;
    for (auto& path : GrubBackgrounds()) {
        bool palette = false;
        std::vector<uint8_t> px = ReadGrubPicture(path, false, &palette);
        if (px.empty()) continue;
        std::string theme = path.parent_path().parent_path().filename().string();
        // Drops "-theme", so "foo-theme" gives "bg24-foo". GrubBackgrounds admits only names of at
        // least seven characters with that ending, so something is left.
        theme.resize(theme.size() - 6);
        items.push_back({"bg24-" + theme, std::move(px), 0, 0});
    }
    if (items.empty()) Skipped("24-bit backgrounds", "desktop-base");
    return items;
}

std::vector<uint8_t> CorpusBackground8() {
    for (auto& path : GrubBackgrounds()) {
        bool palette = false;
        std::vector<uint8_t> px = ReadGrubPicture(path, true, &palette);
        if (!px.empty()) return px;
    }
    Skipped("8-bit background", "desktop-base");
    return {};
}

// Only the five game blocks have fixed positions; later ones shift with what is installed, so find
// those items by name. The random megabyte comes last and is always present, as data that hardly
// packs.
std::vector<CORPUSITEM> CorpusAll() {
    std::vector<CORPUSITEM> items = CorpusGameBlocks();
    std::vector<uint8_t> zh = CorpusChineseProse();
    if (!zh.empty()) items.push_back({"text-zh", std::move(zh), 0, 0});
    std::vector<uint8_t> en = CorpusEnglishText();
    if (!en.empty()) items.push_back({"text-en", std::move(en), 0, 0});
    for (auto& bg : CorpusBackgrounds24()) items.push_back(std::move(bg));
    std::vector<uint8_t> bg8 = CorpusBackground8();
    if (!bg8.empty()) items.push_back({"bg8", std::move(bg8), 0, 0});
    items.push_back({"random-1m", CorpusRandomBytes(1 << 20, 606), 0, 0});
    return items;
}
