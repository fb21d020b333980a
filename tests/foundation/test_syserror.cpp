// Texts of system result codes: the DirectDraw rows, the Win32 and RPC codes with their facility,
// undefined codes, and per-thread result buffers.
#include <gtest/gtest.h>


#include <atomic>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/cp936.h"
#include "foundation/syserror_text.h"
#include "tests/support/cp936_decode_check.h"

namespace {

// Owning copies of both texts, so that a result stays valid when the same thread asks for another
// code.
struct Texts {
    std::string strName, strDescription;
};

// The cast keeps the bit pattern of codes above 0x7FFFFFFF, which are negative as int32_t. An
// output left null becomes "<null>", which shows up as a mismatch instead of crashing the string
// constructor.
Texts DDraw(uint32_t dwCode) {
    const char* lpName = nullptr;
    const char* lpDescription = nullptr;
    GetDDrawErrorText(static_cast<int32_t>(dwCode), &lpName, &lpDescription);
    return {lpName ? lpName : "<null>", lpDescription ? lpDescription : "<null>"};
}

// Asks the Win32 lookup directly, so the DirectDraw rows play no part in the answer.
Texts Win32(uint32_t dwCode) {
    const char* lpName = nullptr;
    const char* lpDescription = nullptr;
    GetWin32ErrorText(dwCode, &lpName, &lpDescription);
    return {lpName ? lpName : "<null>", lpDescription ? lpDescription : "<null>"};
}


// The codes of the Win32 table, as ranges.
std::vector<uint32_t> ListedWin32Codes() {
    // Both ends of a range are included. The ranges must stay ascending and free of overlaps,
    // because the result is compared element by element with codes found in counting order.
    const char* ranges =
        "0-34,36,38-39,50-72,80,82-89,100-114,117-162,164,167,170,173-174,180,182-183,186-203,205-210,212,"
        "214-215,230-234,240,254-255,259,266-267,275-278,282,288,298,317,487,534-536,994-999,1001-1022,"
        "1051-1078,1100-1117,1119-1131,1200-1222,1300-1338,1340-1394,1400-1440,1442-1449,1500-1503,"
        "1700-1728,1730,1732-1737,1739-1753,1755-1757,1759-1762,1764-1775,1777-1798,1800-1816,1898-1900,"
        "2202,2250,2401,2404,6118";
    std::vector<uint32_t> codes;
    std::stringstream ss(ranges);
    std::string item;
    while (std::getline(ss, item, ',')) {
        size_t dash = item.find('-');
        uint32_t a = std::stoul(item.substr(0, dash));
        // "50-72" has its dash at index 2 and gives 50 to 72. An item such as "36" has no dash:
        // find returns npos, the substr above takes the whole item, and b equals a, so one code is
        // added.
        uint32_t b = dash == std::string::npos ? a : std::stoul(item.substr(dash + 1));
        for (uint32_t c = a; c <= b; ++c) codes.push_back(c);
    }
    return codes;
}

}  // namespace

// The cases go through GetDDrawErrorText, which tries its own rows on the full code first and
// otherwise answers from the facility and the low word. So 0x8007000E gets a bare DirectDraw name
// although its facility is 7, while 0x80070005 matches no row and splits into facility 7 and code
// 5. An undefined code is printed whole, in lowercase hex without padding.
TEST(SysErrorText, NamedCases) {
    struct Case {
        uint32_t dwCode;
        const char* lpName;
        std::string strDescription;
    } cases[] = {
        {0x887601C2, "DDERR_SURFACELOST", "由于Surfcace记忆体不足、存取被拒。"_cp936},
        {0x80004005, "DDERR_GENERIC", "未被定义的错误状态。"_cp936},
        {0x8007000E, "DDERR_OUTOFMEMORY", "DirectDraw进行处理的记忆体不足。"_cp936},
        {0x8876017C, "DDERR_OUTOFVIDEOMEMORY", "DirectDraw进行处理的显示记忆体不足。"_cp936},
        {0x8876021C, "DDERR_WASSTILLDRAWING", "对于此Surface或是前一项Surface的BLIT处理尚未结束。"_cp936},
        {0x80070005, "FACILITY_WIN32: ERROR_ACCESS_DENIED( Access is denied. )", "Access is denied."},
        {5, "FACILITY_NULL: ERROR_ACCESS_DENIED( Access is denied. )", "Access is denied."},
        {0, "FACILITY_NULL: ERROR_SUCCESS( The operation completed successfully. )",
         "The operation completed successfully."},
        {0x8876FFFF, "FACILITY_UNDEFINED: UNDEFINED ERROR", "undefined code:8876ffff"},
        {0xFFFF, "FACILITY_NULL: UNDEFINED ERROR", "undefined code:ffff"},
        {0x800706BA, "FACILITY_WIN32: RPC_S_SERVER_UNAVAILABLE( The RPC server is unavailable. )",
         "The RPC server is unavailable."},
        // A DirectDraw-facility code that is no DirectDraw result falls to its low word.
        {0x88760002, "FACILITY_UNDEFINED: ERROR_FILE_NOT_FOUND( The system cannot find the file specified. )",
         "The system cannot find the file specified."},
        // Only bits 16-27 choose the facility.
        {0x00070005, "FACILITY_WIN32: ERROR_ACCESS_DENIED( Access is denied. )", "Access is denied."},
        {0xF0070005, "FACILITY_WIN32: ERROR_ACCESS_DENIED( Access is denied. )", "Access is denied."},
        {6118, "FACILITY_NULL: ERROR_NO_BROWSER_SERVERS_FOUND( The list of servers for this workgroup is not "
                 "currently available. )",
         "The list of servers for this workgroup is not currently available."},
    };
    // The code is streamed in hex so that a failure shows it in the form used in the table.
    for (const Case& c : cases) {
        Texts t = DDraw(c.dwCode);
        EXPECT_EQ(t.strName, c.lpName) << std::hex << c.dwCode;
        EXPECT_EQ(t.strDescription, c.strDescription) << std::hex << c.dwCode;
    }
    // Outputs may be left out.
    GetDDrawErrorText(5, nullptr, nullptr);
    // This code has no text, so the undefined path is also run without outputs; the call before it
    // covers a listed code.
    GetWin32ErrorText(0x8876FFFF, nullptr, nullptr);
}

// Facilities that are not in the map must all get the same undefined prefix, including the gaps at
// 5 and 6.
TEST(SysErrorText, FacilityNames) {
    const std::map<uint32_t, std::string> named = {
        {0, "FACILITY_NULL: "},     {1, "FACILITY_RPC: "},      {2, "FACILITY_DISPATCH: "},
        {3, "FACILITY_STORAGE: "},  {4, "FACILITY_ITF: "},      {7, "FACILITY_WIN32: "},
        {8, "FACILITY_WINDOWS: "},  {9, "FACILITY_SSPI: "},     {10, "FACILITY_CONTROL: "},
        {11, "FACILITY_CERT: "},    {12, "FACILITY_INTERNET: "},
    };
    // The facility field has 12 bits, so 0x1000 values cover it completely.
    for (uint32_t f = 0; f < 0x1000; ++f) {
        auto it = named.find(f);
        std::string prefix = it == named.end() ? "FACILITY_UNDEFINED: " : it->second;
        // The shift binds tighter than the bitwise or: facility 7 gives 0x00070006. Low word 6
        // stays fixed, so only the prefix can differ between rounds.
        EXPECT_EQ(Win32(f << 16 | 6).strName, prefix + "ERROR_INVALID_HANDLE( The handle is invalid. )") << f;
    }
}

// The names are listed by ascending code value, not alphabetically. A row added to the DirectDraw
// table needs its name at the matching position here, and the count below raised.
TEST(SysErrorText, DirectDrawRowsAscendInTheirOrder) {
    const char* names[] = {
        "DDERR_UNSUPPORTED", "DDERR_GENERIC", "DDERR_NOTINITIALIZED", "DDERR_OUTOFMEMORY", "DDERR_INVALIDPARAMS",
        "DDERR_ALREADYINITIALIZED", "DDERR_CANNOTATTACHSURFACE", "DDERR_CANNOTDETACHSURFACE",
        "DDERR_CURRENTLYNOTAVAIL", "DDERR_EXCEPTION", "DDERR_HEIGHTALIGN", "DDERR_INCOMPATIBLEPRIMARY",
        "DDERR_INVALIDCAPS", "DDERR_INVALIDCLIPLIST", "DDERR_INVALIDMODE", "DDERR_INVALIDOBJECT",
        "DDERR_INVALIDPIXELFORMAT", "DDERR_INVALIDRECT", "DDERR_LOCKEDSURFACES", "DDERR_NO3D", "DDERR_NOALPHAHW",
        "DDERR_NOSTEREOHARDWARE", "DDERR_NOSURFACELEFT", "DDERR_NOCLIPLIST", "DDERR_NOCOLORCONVHW",
        "DDERR_NOCOOPERATIVELEVELSET", "DDERR_NOCOLORKEY", "DDERR_NOCOLORKEYHW", "DDERR_NODIRECTDRAWSUPPORT",
        "DDERR_NOEXCLUSIVEMODE", "DDERR_NOFLIPHW", "DDERR_NOGDI", "DDERR_NOMIRRORHW", "DDERR_NOTFOUND",
        "DDERR_NOOVERLAYHW", "DDERR_OVERLAPPINGRECTS", "DDERR_NORASTEROPHW", "DDERR_NOROTATIONHW",
        "DDERR_NOSTRETCHHW", "DDERR_NOT4BITCOLOR", "DDERR_NOT4BITCOLORINDEX", "DDERR_NOT8BITCOLOR",
        "DDERR_NOTEXTUREHW", "DDERR_NOVSYNCHW", "DDERR_NOZBUFFERHW", "DDERR_NOZOVERLAYHW", "DDERR_OUTOFCAPS",
        "DDERR_OUTOFVIDEOMEMORY", "DDERR_OVERLAYCANTCLIP", "DDERR_OVERLAYCOLORKEYONLYONEACTIVE",
        "DDERR_PALETTEBUSY", "DDERR_COLORKEYNOTSET", "DDERR_SURFACEALREADYATTACHED",
        "DDERR_SURFACEALREADYDEPENDENT", "DDERR_SURFACEBUSY", "DDERR_CANTLOCKSURFACE", "DDERR_SURFACEISOBSCURED",
        "DDERR_SURFACELOST", "DDERR_SURFACENOTATTACHED", "DDERR_TOOBIGHEIGHT", "DDERR_TOOBIGSIZE",
        "DDERR_TOOBIGWIDTH", "DDERR_UNSUPPORTEDFORMAT", "DDERR_UNSUPPORTEDMASK", "DDERR_INVALIDSTREAM",
        "DDERR_VERTICALBLANKINPROGRESS", "DDERR_WASSTILLDRAWING", "DDERR_DDSCAPSCOMPLEXREQUIRED", "DDERR_XALIGN",
        "DDERR_INVALIDDIRECTDRAWGUID", "DDERR_DIRECTDRAWALREADYCREATED", "DDERR_NODIRECTDRAWHW",
        "DDERR_PRIMARYSURFACEALREADYEXISTS", "DDERR_NOEMULATION", "DDERR_REGIONTOOSMALL",
        "DDERR_CLIPPERISUSINGHWND", "DDERR_NOCLIPPERATTACHED", "DDERR_NOHWND", "DDERR_HWNDSUBCLASSED",
        "DDERR_HWNDALREADYSET", "DDERR_NOPALETTEATTACHED", "DDERR_NOPALETTEHW", "DDERR_BLTFASTCANTCLIP",
        "DDERR_NOBLTHW", "DDERR_NODDROPSHW", "DDERR_OVERLAYNOTVISIBLE", "DDERR_NOOVERLAYDEST",
        "DDERR_INVALIDPOSITION", "DDERR_NOTAOVERLAYSURFACE", "DDERR_EXCLUSIVEMODEALREADYSET",
        "DDERR_NOTFLIPPABLE", "DDERR_CANTDUPLICATE", "DDERR_NOTLOCKED", "DDERR_CANTCREATEDC", "DDERR_NODC",
        "DDERR_WRONGMODE", "DDERR_IMPLICITLYCREATED", "DDERR_NOTPALETTIZED", "DDERR_UNSUPPORTEDMODE",
        "DDERR_NOMIPMAPHW", "DDERR_INVALIDSURFACETYPE", "DDERR_NOOPTIMIZEHW", "DDERR_NOTLOADED",
        "DDERR_NOFOCUSWINDOW", "DDERR_DCALREADYCREATED", "DDERR_NONONLOCALVIDMEM", "DDERR_CANTPAGELOCK",
        "DDERR_CANTPAGEUNLOCK", "DDERR_NOTPAGELOCKED", "DDERR_MOREDATA", "DDERR_EXPIRED", "DDERR_TESTFINISHED",
        "DDERR_NEWMODE", "DDERR_VIDEONOTACTIVE", "DDERR_NOMONITORINFORMATION", "DDERR_NODRIVERSUPPORT",
        "DDERR_DEVICEDOESNTOWNSURFACE",
    };
    // Checks the list in this test itself, so that a name dropped or doubled while editing is
    // noticed before the table is compared with it.
    ASSERT_EQ(std::size(names), 117u);
    // Every code that answers with a bare name (no facility) is a DirectDraw row; collect them in
    // ascending order of value.
    std::vector<uint32_t> candidates = {0x80004001, 0x80004005, 0x800401F0, 0x8007000E, 0x80070057};
    // The five codes above all lie below 0x88760000, so appending this range keeps the candidates
    // ascending. The loop tries all 65536 low words, which also finds rows that nobody listed.
    for (uint32_t c = 0x88760000; c <= 0x8876FFFF; ++c) candidates.push_back(c);
    std::vector<std::pair<uint32_t, Texts>> rows;
    for (uint32_t c : candidates) {
        Texts t = DDraw(c);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (t.strName.rfind("FACILITY_", 0) != 0) rows.push_back({c, t});
    }
    // This has to be an ASSERT: the loop below indexes names with the row number and would read
    // past the array if there were more rows than names.
    ASSERT_EQ(rows.size(), std::size(names));
    std::set<std::string> descriptions;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].second.strName, names[i]) << i;
        const std::string& d = rows[i].second.strDescription;
        EXPECT_FALSE(d.empty()) << names[i];
        EXPECT_EQ(d.find('\n'), std::string::npos) << names[i];
        EXPECT_TRUE(IconvDecodesWholeCp936(d)) << names[i];
        descriptions.insert(d);
    }
    // The set keeps equal texts once, so any repeated description makes it smaller than the row
    // list.
    EXPECT_EQ(descriptions.size(), rows.size()) << "two rows share a description";
    // The order of the names alone would not notice codes that moved without changing places, so
    // these values are pinned exactly.
    const std::map<std::string, uint32_t> given = {
        {"DDERR_UNSUPPORTED", 0x80004001}, {"DDERR_GENERIC", 0x80004005}, {"DDERR_NOTINITIALIZED", 0x800401F0},
        {"DDERR_OUTOFMEMORY", 0x8007000E}, {"DDERR_INVALIDPARAMS", 0x80070057},
        {"DDERR_OUTOFVIDEOMEMORY", 0x8876017C}, {"DDERR_SURFACELOST", 0x887601C2},
        {"DDERR_WASSTILLDRAWING", 0x8876021C},
    };
    for (const auto& row : rows) {
        auto it = given.find(row.second.strName);
        // Names without a pinned value are skipped; their order was already checked above.
        if (it != given.end()) {
            EXPECT_EQ(row.first, it->second) << it->first;
        }
    }
}

// Tries every 16-bit code with facility 0 and sorts it into undefined or listed. Both kinds are
// checked for their text format, and the listed ones are collected for the comparison at the end.
TEST(SysErrorText, Win32CodesAreExactlyTheListedOnes) {
    std::vector<uint32_t> found;
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        Texts t = Win32(c);
        if (t.strName == "FACILITY_NULL: UNDEFINED ERROR") {
            char szExpected[32];
            // The prefix has 15 characters and a 32-bit value at most 8 hex digits, so 32 bytes
            // hold it with the terminator.
            std::snprintf(szExpected, sizeof szExpected, "undefined code:%x", c);
            EXPECT_EQ(t.strDescription, szExpected);
            continue;
        }
        found.push_back(c);
        // "SYMBOL( message )" with the message as the description.
        const std::string prefix = "FACILITY_NULL: ";
        ASSERT_EQ(t.strName.rfind(prefix, 0), 0u) << c;
        std::string body = t.strName.substr(prefix.size());
        // The first "( " separates the symbol from the message. For "ERROR_INVALID_HANDLE( The
        // handle is invalid. )" the symbol is the part before it, and the remainder must equal the
        // description wrapped in the same brackets.
        size_t open = body.find("( ");
        ASSERT_NE(open, std::string::npos) << c;
        std::string symbol = body.substr(0, open);
        EXPECT_TRUE(symbol.rfind("ERROR_", 0) == 0 || symbol.rfind("RPC_", 0) == 0 || symbol.rfind("EPT_", 0) == 0)
            << symbol;
        EXPECT_EQ(body.substr(open), "( " + t.strDescription + " )") << c;
        EXPECT_FALSE(t.strDescription.empty()) << c;
        // Only printable ASCII passes, so a line break left at the end of a message fails. Bytes
        // from 0x80 up fail as well, whether char is signed or not.
        for (char ch : t.strDescription) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << c;
    }
    // Comparing the vectors catches a missing code as well as an extra one.
    EXPECT_EQ(found, ListedWin32Codes());
    // The fixed count also guards the range string: a wrong edit made to both the table and the
    // ranges would still have to add up to 563.
    EXPECT_EQ(found.size(), 563u);
}

// Both codes have undefined facilities, 0x234 and 0x678, and the undefined low word FFFF. The
// names are therefore equal and only the description tells the threads apart: a shared buffer
// could show "undefined code:5678ffff" to the thread that asked for 1234ffff.
TEST(SysErrorText, EachThreadKeepsItsOwnTexts) {
    // Both threads increment this counter, so it must be atomic. It is declared before the threads
    // and read after they are joined.
    std::atomic<int> nMismatches{0};
    auto run = [&](uint32_t dwCode) {
        char szExpected[32];
        std::snprintf(szExpected, sizeof szExpected, "undefined code:%x", dwCode);
        for (int i = 0; i < 20000; ++i) {
            const char* lpName = nullptr;
            const char* lpDescription = nullptr;
            GetDDrawErrorText(static_cast<int32_t>(dwCode), &lpName, &lpDescription);
            // Yielding between the call and the comparison gives the other thread a chance to run
            // its own lookup while these pointers are still in use. Comparing at once would make
            // an overwrite much harder to catch.
            std::this_thread::yield();
            if (std::string(lpDescription) != szExpected ||
                std::string(lpName) != "FACILITY_UNDEFINED: UNDEFINED ERROR")
                ++nMismatches;
        }
    };
    std::thread a(run, 0x1234FFFFu), b(run, 0x5678FFFFu);
    // Both joins must come before the count is read, and before run and nMismatches, which the
    // threads use, go out of scope. Destroying a std::thread that is still joinable would end the
    // program.
    a.join();
    b.join();
    EXPECT_EQ(nMismatches.load(), 0);
}
