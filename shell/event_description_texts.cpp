// The name tables and the setting names of the command descriptions.
#include <cstring>

#include "foundation/cp936.h"
#include "foundation/text_out.h"
#include "gamedata/gamefile.h"
#include "platform/debug_output.h"
#include "shell/event_description.h"

namespace {

// One row pairs a stored value with its word, so a table can have gaps between its values and need
// not start at zero.
struct NamedValue {
    int32_t nValue;
    const char* lpszName;
};

// Scans from the first row and returns at the first match, so row order matters only if a value
// were listed twice. A value without a row gives lpszOther, which lets each table choose its own
// fallback.
const char* Lookup(const NamedValue* rows, std::size_t count, int32_t value, const char* lpszOther) {
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].nValue == value) return rows[i].lpszName;
    return lpszOther;
}

const NamedValue kEffects[] = {
    {0, "一般显示"_cp936},
    {1, "单色"_cp936},
    {2, "怀旧"_cp936},
    {3, "校园"_cp936},
    {4, "电视"_cp936},
    {5, "黑白反转"_cp936},
    {256, "画面水平摇晃"_cp936},
    {257, "画面垂直摇晃"_cp936},
    {258, "画面斜向(左上－右下)摇晃"_cp936},
    {259, "画面斜向(右上－左下)摇晃"_cp936},
    {260, "闪光"_cp936},
    {261, "波纹"_cp936},
    {512, "动画停止"_cp936},
    {513, "雨天动画"_cp936},
    {514, "下雪动画"_cp936},
    {515, "大晴天动画"_cp936},
    {516, "樱花动画"_cp936},
};

// Value 0 has no row here, so it gets the fallback word of GetTransitionName, unlike kEffects,
// where 0 is a named effect.
const NamedValue kTransitions[] = {
    {256, "淡入显示"_cp936},
    {257, "淡出消失"_cp936},
    {258, "变更淡入淡出"_cp936},
    {512, "遮片淡入显示"_cp936},
    {513, "遮片淡出消失"_cp936},
    {514, "变更遮片淡入淡出"_cp936},
    {768, "ALPHA遮片淡入显示"_cp936},
    {769, "ALPHA遮片淡出消失"_cp936},
    {770, "变更ALPHA遮片淡入淡出"_cp936},
    {1024, "马赛克效果逐渐显示"_cp936},
    {1025, "马赛克效果逐渐消失"_cp936},
    {1026, "变更马赛克效果"_cp936},
    {1280, "扩大效果逐渐显示"_cp936},
    {1281, "缩小效果逐渐消失"_cp936},
    {1282, "变更扩大效果"_cp936},
    {1283, "变更缩小效果"_cp936},
    {1536, "卷动效果逐渐显示"_cp936},
    {1537, "卷动效果逐渐消失"_cp936},
    {1538, "变更卷动效果"_cp936},
    {1792, "布幕效果逐渐显示"_cp936},
    {1793, "布幕效果逐渐消失"_cp936},
    {1794, "变更布幕效果"_cp936},
    {2048, "快门效果逐渐显示A"_cp936},
    {2049, "快门效果逐渐消失A"_cp936},
    {2050, "变更快门效果A"_cp936},
    {2304, "快门效果逐渐显示B"_cp936},
    {2305, "快门效果逐渐消失B"_cp936},
    {2306, "变更快门效果B"_cp936},
    {2560, "淹没效果逐渐显示A"_cp936},
    {2561, "淹没效果逐渐消失A"_cp936},
    {2562, "变更淹没效果A"_cp936},
    {2816, "淹没效果逐渐显示B"_cp936},
    {2817, "淹没效果逐渐消失B"_cp936},
    {2818, "变更淹没效果B"_cp936},
};

// The slot number is the index, so the order of the entries is fixed: slot 6 is "数字键 0" and slot
// 20 is "Z". GetKeySlotName tests against the same size of 32.
const char* const kKeySlots[32] = {
    "Enter／滑鼠左键"_cp936, "Esc／滑鼠右键"_cp936, "游标键 ↑"_cp936, "游标键 ↓"_cp936,
    "游标键 ←"_cp936,       "游标键 →"_cp936,      "数字键 0"_cp936, "数字键 1"_cp936,
    "数字键 2"_cp936,       "数字键 3"_cp936,      "数字键 4"_cp936, "数字键 5"_cp936,
    "数字键 6"_cp936,       "数字键 7"_cp936,      "数字键 8"_cp936, "数字键 9"_cp936,
    "数字键 +"_cp936,       "数字键 -"_cp936,      "数字键 *"_cp936, "数字键 /"_cp936,
    "Z", "X", "C", "V", "A", "S", "D", "F", "Q", "W", "E", "R",
};

const char* const kCursorRows[12] = {
    "一般"_cp936,  "选项选择"_cp936, "图示选择"_cp936, "地图选择"_cp936, "自订１"_cp936, "自订２"_cp936,
    "自订３"_cp936, "自订４"_cp936,  "自订５"_cp936,  "自订６"_cp936,  "自订７"_cp936, "自订８"_cp936,
};

// Different codes may share a word, such as 0x8003 and 0x9000, so a word can't be turned back into
// its code.
const NamedValue kPositions[] = {
    {0x8000, "左上"_cp936},     {0x8001, "上"_cp936},         {0x8002, "右上"_cp936},
    {0x8003, "左"_cp936},       {0x9000, "左"_cp936},         {0x8004, "中央"_cp936},
    {0x9002, "中央"_cp936},     {0x8005, "右"_cp936},         {0x9004, "右"_cp936},
    {0x8006, "左下"_cp936},     {0x8007, "下"_cp936},         {0x8008, "右下"_cp936},
    {0x9001, "左～中"_cp936},   {0x9003, "中～右"_cp936},     {0xA000, "左上外接"_cp936},
    {0xA001, "上外接左"_cp936}, {0xA002, "上外接中"_cp936},   {0xA003, "上外接右"_cp936},
    {0xA004, "右上外接"_cp936}, {0xA005, "左外接上"_cp936},   {0xA006, "左外接中"_cp936},
    {0xA007, "左外接下"_cp936}, {0xA008, "右外接上"_cp936},   {0xA009, "右外接中"_cp936},
    {0xA00A, "右外接下"_cp936}, {0xA00B, "左下外接"_cp936},   {0xA00C, "下外接左"_cp936},
    {0xA00D, "下外接中"_cp936}, {0xA00E, "下外接右"_cp936},   {0xA00F, "右下外接"_cp936},
};

// Tells whether width bytes at offset lie within the n readable bytes; a null p has none. The
// offset is tested first so that n - offset can't wrap: with n = 5, offset 7 stops there, while
// offset 4 with width 2 fails because only 1 byte is left.
bool Field(const uint8_t* p, uint32_t n, uint32_t offset, uint32_t width) {
    return p && offset <= n && width <= n - offset;
}
// Copies the bytes out because a field in a record need not be aligned for T. There is no bounds
// check here, so callers ask Field first.
template <typename T>
T Load(const uint8_t* p, uint32_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// The file name of the game data's file-name item, in words.
char* FileNameOf(int64_t nNumber, char* lpDst, uint32_t dwSize) {
    // The 64-bit parameter holds both a full unsigned 32-bit handle and a negative "no file"
    // number; either kind of out-of-range number adds no text.
    const VBUFFER* names = &g_GameDataBlock[GF_BLOCK_COMM_FNAME];
    if (nNumber < 0 || nNumber >= names->dwCount) {
        TextOut out(lpDst, dwSize);
        return out.Result();
    }
    return GetDisplayFileName(lpDst, dwSize, GetBlockItemText(names, static_cast<uint32_t>(nNumber)));
}

}  // namespace

const char* GetScreenEffectName(int32_t n) { return Lookup(kEffects, std::size(kEffects), n, ""); }
const char* GetTransitionName(int32_t n) { return Lookup(kTransitions, std::size(kTransitions), n, "无"_cp936); }
// The index is signed, so both ends are tested before the array is read.
const char* GetKeySlotName(int32_t n) { return n >= 0 && n < 32 ? kKeySlots[n] : "无"_cp936; }
const char* GetCursorRowName(uint32_t n) { return n < 12 ? kCursorRows[n] : ""; }
// The unsigned 16-bit code widens without sign extension, so 0x8000 arrives as 32768 and matches
// its row; a signed 16-bit parameter would arrive negative and match nothing.
const char* GetPositionName(uint16_t w) { return Lookup(kPositions, std::size(kPositions), w, ""); }

const char* GetUnsetSettingName() { return "<未设定>"_cp936; }
const char* GetStopSettingName() { return "＜停止＞"_cp936; }

char* GetCDDATrackName(uint32_t dwTrack, char* lpDst, uint32_t dwSize) {
    TextOut out(lpDst, dwSize);
    // Tracks are stored from zero and shown from one: 0 gives "No 1".
    out.Printf("<CDDA Track No %u>", dwTrack + 1);
    return out.Result();
}

// "\Bgd\room.png" gives "room": one leading "\" and the kind folder go, then the extension. The walk
// goes by characters, since 0x5C is also a trail byte.
char* GetDisplayFileName(char* lpDst, uint32_t dwSize, const char* lpszPath) {
    TextOut out(lpDst, dwSize);
    if (!lpszPath) return out.Result();
    const char* p = lpszPath;
    if (*p == '\\') ++p;
    const char* start = p;
    const char* dot = nullptr;
    bool bFolderDropped = false;
    for (const char* q = p; *q;) {
        const unsigned char b = static_cast<unsigned char>(*q);
        // A lead byte takes its trail byte along, so a trail byte of 0x5C isn't taken for a
        // separator. The q[1] test keeps a lone lead byte at the end from carrying the walk past
        // the terminator.
        if (b >= 0x81 && b <= 0xFE && q[1]) {
            q += 2;
            continue;
        }
        // Only the first separator after the leading one drops a folder; later ones stay in the
        // name, so "\Bgd\a\b.png" gives "a\b".
        if (*q == '\\' && !bFolderDropped) {
            bFolderDropped = true;
            start = q + 1;
            // A dot inside the dropped folder lies before the new start; keeping it would make dot
            // - start negative and, after the cast, a huge length.
            dot = nullptr;
        } else if (*q == '.') {
            // Each later dot replaces the earlier one, so only the last extension goes: "a.b.png"
            // gives "a.b".
            dot = q;
        }
        ++q;
    }
    out.TextUpTo(start, dot ? static_cast<std::size_t>(dot - start) : std::strlen(start));
    return out.Result();
}

char* GetPictureSettingName(const uint8_t* s, uint32_t n, char* lpDst, uint32_t dwSize) {
    TextOut out(lpDst, dwSize);
    if (!Field(s, n, 0, 4) || !Field(s, n, 4, 2)) {
        out.Printf("%s", GetUnsetSettingName());
        return out.Result();
    }
    const uint32_t handle = Load<uint32_t>(s, 0);
    const uint16_t kind = Load<uint16_t>(s, 4);
    // This test comes before the switch, so it covers every kind, including those that don't use
    // the handle as a file number.
    if (kind == 0 || handle == 0xFFFFFFFFu) {
        out.Printf("%s", GetUnsetSettingName());
        return out.Result();
    }
    switch (kind) {
        case 1:
        case 2:
        case 3: {
            char name[DESCRIBE_ARGS_MAX + 1];
            // A file of the game's file names: pool byte 0 and a number below their count.
            FileNameOf((handle >> 24) == 0 ? static_cast<int64_t>(handle) : -1, name, sizeof name);
            out.Text(name);
            // Byte 7 lies beyond the six bytes checked above, so it needs its own test; a shorter
            // record still gives its name, just without the mark.
            if (kind == 1 && Field(s, n, 7, 1) && (s[7] & 0x80)) out.Printf(" <QAnim>");
            break;
        }
        // Here the handle is a colour with red in the lowest byte: 0x00804020 gives
        // R:32,G:64,B:128.
        case 128:
            out.Printf("%s(R:%u,G:%u,B:%u)", "＜颜色设定＞"_cp936, handle & 0xFF, (handle >> 8) & 0xFF,
                       (handle >> 16) & 0xFF);
            break;
        case 129: out.Printf("%s", "＜矩形设定＞"_cp936); break;
        case 130: out.Printf("%s", "＜文字＞"_cp936); break;
        case 192: out.Printf("%s(%s:%u)", "＜参数值＞"_cp936, "参数编号"_cp936, handle); break;
        case 193: out.Printf("%s(%s:%u)", "＜参数名称＞"_cp936, "参数编号"_cp936, handle); break;
        case 208: out.Printf("%s", "＜图示嵌板＞"_cp936); break;
        // An unknown kind is reported to the debug output and still yields a usable text.
        default:
            DebugOutputWrite("不正确的图像种类\n"_cp936);
            out.Printf("%s", GetUnsetSettingName());
            break;
    }
    return out.Result();
}

char* GetSoundSettingName(const uint8_t* o, uint32_t n, char* lpDst, uint32_t dwSize) {
    TextOut out(lpDst, dwSize);
    if (!Field(o, n, 0, 6)) {
        out.Printf("%s", GetUnsetSettingName());
        return out.Result();
    }
    const int32_t sound = Load<int32_t>(o, 0);
    const uint16_t kind = Load<uint16_t>(o, 4);
    enum : uint16_t { CDDA = 1, WAVE = 2, MIDI = 3, STOP = 4 };
    // A stop order needs no sound number, so -1 counts as unset only for the other kinds.
    if (kind == 0 || (kind != STOP && sound == -1)) {
        out.Printf("%s", GetUnsetSettingName());
        return out.Result();
    }
    char name[DESCRIBE_ARGS_MAX + 1];
    switch (kind) {
        // A number of -1 was turned away above, so adding one to the track can't wrap to 0 here.
        case CDDA: out.Text(GetCDDATrackName(static_cast<uint32_t>(sound), name, sizeof name)); break;
        case WAVE:
        // The signed number keeps its sign when widened, so a negative one other than -1 fails the
        // range test in FileNameOf and leaves the name empty.
        case MIDI: out.Text(FileNameOf(sound, name, sizeof name)); break;
        case STOP: out.Printf("%s", GetStopSettingName()); break;
        default:
            DebugOutputWrite("不正确的声音种类\n"_cp936);
            out.Printf("%s", GetUnsetSettingName());
            break;
    }
    return out.Result();
}

char* GetMovieSettingName(const uint8_t* m, uint32_t n, char* lpDst, uint32_t dwSize) {
    TextOut out(lpDst, dwSize);
    if (!Field(m, n, 0, 4) || !Field(m, n, 4, 2)) {
        out.Printf("%s", GetUnsetSettingName());
        return out.Result();
    }
    const int32_t number = Load<int32_t>(m, 0);
    const uint16_t kind = Load<uint16_t>(m, 4);
    // Either mark alone makes the setting unset, whatever the other field holds.
    if (kind == 0 || number == -1) {
        out.Printf("%s", GetUnsetSettingName());
    } else if (kind == 1) {
        char name[DESCRIBE_ARGS_MAX + 1];
        out.Text(FileNameOf(number, name, sizeof name));
    } else {
        DebugOutputWrite("不正确的影片种类\n"_cp936);
        out.Printf("%s", GetUnsetSettingName());
    }
    return out.Result();
}
