// The JPEG reader against djpeg run on the same files, the shared reference images, and the
// refusal of broken files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "display/jpeg_reader.h"
#include "tests/display/picture_test_util.h"

namespace {

// The options DecodeAll opens files with; RowsOnlyAfterADecode covers a null pointer in their
// place.
const JPEGOPTIONS kProgramOptions = {JPEGOPT_DCT | JPEGOPT_DITHER, 0, 2, 0, nullptr, 0, 0, 0};

// A decoded picture that outlives its decoder. Rows are stored top first with their padding bytes,
// and ok stays false when opening or decoding fails.
struct JPEGROWS {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> rows;
};

JPEGROWS DecodeAll(const std::string& internal) {
    JPEGROWS out;
    JPEGDECODER* d = JpegOpen(internal.c_str(), &kProgramOptions);
    if (!d) return out;
    // An unlikely size, so that a failed decode that still wrote to it is noticed.
    int size[2] = {-7, -7};
    if (JpegDecode(d, size)) {
        out.ok = true;
        out.width = size[0];
        out.height = size[1];
        // Rows are padded to a multiple of 4 bytes: a width of 227 gives 681 bytes, rounded up to
        // 684.
        size_t stride = (size_t(size[0]) * 3 + 3) & ~size_t{3};
        for (int y = 0; y < size[1]; y++) {
            uint8_t* row = JpegGetRow(d, y);
            // The row is copied, since the decoder that handed out the pointer is closed before
            // the function returns.
            out.rows.emplace_back(row, row + stride);
        }
    } else {
        EXPECT_EQ(size[0], -7);  // the size is filled only on success
    }
    JpegClose(d);
    return out;
}

// djpeg's rows (float transform, RGB output as a 24-bit BMP), top row first, in the BMP's B, G, R.
std::vector<std::vector<uint8_t>> DjpegRows(const std::string& host) {
    int status;
    PictureBytes bmp = RunToolOutput("djpeg -dct float -rgb -bmp " + ShellQuote(host) + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << host;
    std::vector<std::vector<uint8_t>> rows;
    // A BMP has a 14-byte file header and a 40-byte info header, so anything shorter has no fields
    // to read.
    if (bmp.size() < 54) return rows;
    uint32_t off = bmp[10] | bmp[11] << 8 | bmp[12] << 16;
    int32_t w = int32_t(bmp[18] | bmp[19] << 8 | bmp[20] << 16);
    int32_t h = int32_t(bmp[22] | bmp[23] << 8 | bmp[24] << 16);
    EXPECT_EQ(bmp[28], 24);
    size_t stride = (size_t(w) * 3 + 3) & ~size_t{3};
    for (int32_t y = 0; y < h; y++) {
        // The BMP stores its bottom row first, so the top row y = 0 is the stored row h - 1.
        const uint8_t* r = &bmp[off + size_t(h - 1 - y) * stride];
        rows.emplace_back(r, r + stride);
    }
    return rows;
}

// Requires byte equality with djpeg over the whole row, padding included, and then that the
// padding is zero.
void ExpectLikeDjpeg(const std::string& host, const std::string& what) {
    JPEGROWS ours = DecodeAll(PictureInternalPath(host));
    ASSERT_TRUE(ours.ok) << what;
    auto ref = DjpegRows(host);
    ASSERT_EQ(ours.rows.size(), ref.size()) << what;
    for (size_t y = 0; y < ref.size(); y++) {
        ASSERT_EQ(ours.rows[y], ref[y]) << what << " row " << y;
        for (size_t k = size_t(ours.width) * 3; k < ours.rows[y].size(); k++) ASSERT_EQ(ours.rows[y][k], 0) << what;
    }
}

struct JpegFiles : ::testing::Test {
    TempTree tree;
    // Draws a picture, stores it as PPM and has cjpeg encode it with the given arguments. Returns
    // the host path, which callers turn into an internal one before decoding.
    std::string Cjpeg(const std::string& name, uint32_t w, uint32_t h, const std::string& args) {
        std::vector<uint8_t> bgr = DrawPictureBgr(w, h, w + h);
        std::vector<uint8_t> rgb(bgr.size());
        // The drawing is in B, G, R order and PPM wants R, G, B, so the outer two bytes change
        // places.
        for (size_t i = 0; i < bgr.size(); i += 3) rgb[i] = bgr[i + 2], rgb[i + 1] = bgr[i + 1], rgb[i + 2] = bgr[i];
        tree.Write(name + ".ppm", AsText(MakePpm(w, h, rgb)));
        int status;
        RunToolOutput("cjpeg " + args + " -outfile " + ShellQuote(tree.Host(name)) + " " +
                          ShellQuote(tree.Host(name + ".ppm")),
                      &status);
        EXPECT_EQ(status, 0) << args;
        return tree.Host(name);
    }
};

TEST_F(JpegFiles, RowsEqualDjpeg) {
    for (const char* shared : {"jpeg/testorig.jpg", "jpeg/testimgint.jpg", "jpeg/testimgari.jpg"})
        ExpectLikeDjpeg(TestdataHost(shared), shared);
    JPEGROWS orig = DecodeAll(PictureInternalPath(TestdataHost("jpeg/testorig.jpg")));
    EXPECT_EQ(orig.width, 227);
    EXPECT_EQ(orig.rows[0].size(), 684u);
    // One file per coding variant: a single component, several scans, colour at full resolution
    // and restart markers. Width 639 needs padding (1917 to 1920 bytes) and 640 needs none; the
    // large one checks a picture of many rows.
    struct Case {
        const char* name;
        uint32_t w, h;
        const char* args;
    } cases[] = {{"grey.jpg", 64, 40, "-grayscale"},     {"prog.jpg", 97, 61, "-progressive"},
                 {"s444.jpg", 50, 30, "-sample 1x1"},    {"rst.jpg", 80, 48, "-restart 1"},
                 {"w639.jpg", 639, 20, "-quality 90"},   {"w640.jpg", 640, 20, "-quality 90"},
                 {"big.jpg", 1600, 1200, "-quality 90"}};
    for (const Case& c : cases) ExpectLikeDjpeg(Cjpeg(c.name, c.w, c.h, c.args), c.name);
    EXPECT_EQ(DecodeAll(PictureInternalPath(tree.Host("w639.jpg"))).rows[0].size(), 1920u);
    JPEGROWS grey = DecodeAll(PictureInternalPath(tree.Host("grey.jpg")));
    // A picture with one component must come out as three equal bytes per pixel.
    for (int x = 0; x < 64; x++) {
        EXPECT_EQ(grey.rows[5][3 * x], grey.rows[5][3 * x + 1]);
        EXPECT_EQ(grey.rows[5][3 * x], grey.rows[5][3 * x + 2]);
    }
    // Comments, an empty one among them, change nothing.
    int status;
    // The first call adds a comment and the second, fed through the pipe, adds an empty one, whose
    // segment holds nothing but its length.
    RunToolOutput("wrjpgcom -comment 'a comment' " + ShellQuote(tree.Host("rst.jpg")) + " | wrjpgcom -comment '' > " +
                      ShellQuote(tree.Host("com.jpg")),
                  &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(DecodeAll(PictureInternalPath(tree.Host("com.jpg"))).rows,
              DecodeAll(PictureInternalPath(tree.Host("rst.jpg"))).rows);
}

// Compares with a stored reference picture and not with a tool run now, so small differences are
// allowed: at most 3 per sample, and at least 80 percent of the samples equal.
TEST(Jpeg, SharedReferenceImages) {
    JPEGROWS orig = DecodeAll(PictureInternalPath(TestdataHost("jpeg/testorig.jpg")));
    ASSERT_TRUE(orig.ok);
    PNMPICTURE ppm;
    ASSERT_TRUE(ParsePnm(ReadPictureFile(TestdataHost("jpeg/testorig.ppm")), &ppm));
    ASSERT_EQ(ppm.nWidth, uint32_t(orig.width));
    size_t equal = 0, all = 0;
    int worst = 0;
    for (uint32_t y = 0; y < ppm.nHeight; y++) {
        for (uint32_t x = 0; x < ppm.nWidth; x++) {
            for (int c = 0; c < 3; c++) {
                int want = ppm.samples[(size_t{y} * ppm.nWidth + x) * 3 + c];
                // PPM sample c = 0 is red, which sits at byte 2 of a B, G, R pixel, hence 2 - c.
                int got = orig.rows[y][3 * x + 2 - c];
                worst = std::max(worst, std::abs(want - got));
                equal += want == got;
                all++;
            }
        }
    }
    EXPECT_LE(worst, 3);
    EXPECT_GE(equal * 100, all * 80);
    EXPECT_EQ(DecodeAll(PictureInternalPath(TestdataHost("jpeg/testimgari.jpg"))).rows,
              DecodeAll(PictureInternalPath(TestdataHost("jpeg/testimgint.jpg"))).rows);
}

// Fixes the order of calls: open, one decode, rows, close. Rows are null before the decode and
// outside 0 to height - 1, and a second decode on the same decoder fails.
TEST(Jpeg, RowsOnlyAfterADecode) {
    std::string path = PictureInternalPath(TestdataHost("jpeg/testorig.jpg"));
    JPEGDECODER* d = JpegOpen(path.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(JpegGetRow(d, 0), nullptr);
    int size[2];
    ASSERT_EQ(JpegDecode(d, size), 1);
    EXPECT_EQ(JpegGetRow(d, -1), nullptr);
    EXPECT_EQ(JpegGetRow(d, size[1]), nullptr);
    EXPECT_NE(JpegGetRow(d, size[1] - 1), nullptr);
    EXPECT_EQ(JpegDecode(d, size), 0);  // once only
    JpegClose(d);
    JpegClose(JpegOpen(path.c_str(), nullptr));  // closed without a decode
    JpegClose(nullptr);
    EXPECT_EQ(JpegGetRow(nullptr, 0), nullptr);
    EXPECT_EQ(JpegOpen("no\\such.jpg", nullptr), nullptr);
}

TEST(Jpeg, TwoThreadsDecodeAtOnce) {
    std::string a = PictureInternalPath(TestdataHost("jpeg/testorig.jpg"));
    std::string b = PictureInternalPath(TestdataHost("jpeg/testimgari.jpg"));
    // The expected rows are decoded before the threads start, so each thread compares with a
    // result made without competition.
    auto wantA = DecodeAll(a).rows, wantB = DecodeAll(b).rows;
    std::atomic<int> bad{0};
    // Mismatches are summed in an atomic and checked after both joins.
    std::thread t1([&] { for (int i = 0; i < 20; i++) bad += DecodeAll(a).rows != wantA; });
    std::thread t2([&] { for (int i = 0; i < 20; i++) bad += DecodeAll(b).rows != wantB; });
    t1.join();
    t2.join();
    EXPECT_EQ(bad.load(), 0);
}

// Offset of the first marker with this code after SOI.
size_t FindMarker(const PictureBytes& b, uint8_t code) {
    // A plain byte search that starts behind the two SOI bytes. A real hit is therefore at least
    // 2, which leaves 0 free to mean not found.
    for (size_t i = 2; i + 1 < b.size(); i++)
        if (b[i] == 0xFF && b[i + 1] == code) return i;
    return 0;
}

// Builds damaged variants of a good file in memory and requires that each is refused, and within a
// second.
TEST_F(JpegFiles, BrokenFilesFail) {
    PictureBytes good = MakeJpeg({96, 64, 3, 90, false, false, 0, DrawPictureBgr(96, 64, 5)});
    PictureBytes prog = ReadPictureFile(Cjpeg("p.jpg", 96, 64, "-progressive"));
    size_t sos = FindMarker(good, 0xDA), sof = FindMarker(good, 0xC0);
    ASSERT_GT(sos, 0u);
    ASSERT_GT(sof, 0u);
    std::vector<std::pair<std::string, PictureBytes>> cases;
    // The cuts leave nothing, only SOI, half a frame header, a scan that has just begun, half the
    // file, and a file that lacks just its two-byte end marker.
    for (size_t cut : {size_t{0}, size_t{2}, sof + 5, sos + 40, good.size() / 2, good.size() - 2})
        cases.push_back({"cut " + std::to_string(cut), PictureBytes(good.begin(), good.begin() + cut)});
    // Overwrites a big-endian 16-bit field in a fresh copy, so the damage does not add up between
    // cases.
    auto patch16 = [&](const std::string& what, size_t at, uint32_t v) {
        PictureBytes b = good;
        b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v);
        cases.push_back({what, b});
    };
    // Counted from the marker, the frame header has the length at 2, the precision at 4, the
    // height at 5 and the width at 7.
    patch16("SOF width 0", sof + 7, 0);
    {
        PictureBytes b = good;
        // 0xFFDC is 65500 for both sides. At three bytes per pixel the picture would take almost
        // 13 GB, while the file itself stays small.
        b[sof + 5] = b[sof + 7] = 0xFF, b[sof + 6] = b[sof + 8] = 0xDC;
        cases.push_back({"65500x65500", b});
    }
    {
        PictureBytes b = good;
        b[sof + 4] = 12;
        cases.push_back({"12-bit", b});
    }
    cases.push_back({"CMYK", MakeJpeg({32, 16, 4, 90, false, false, 0, PictureBytes(32 * 16 * 4, 77)})});
    {
        PictureBytes b = good;
        // A segment length counts its own two bytes, so 2 is the smallest valid value and 1 is
        // not.
        PictureBytes com = {0xFF, 0xFE, 0x00, 0x01};
        b.insert(b.begin() + 2, com.begin(), com.end());
        cases.push_back({"COM length 1", b});
    }
    {
        // The last scan of a progressive file, repeated a thousand times.
        size_t last = 0;
        for (size_t i = 2; i + 1 < prog.size(); i++)
            if (prog[i] == 0xFF && prog[i + 1] == 0xDA) last = i;
        // From the last scan header up to the end marker, whose two bytes are left off here and
        // added again after the repeats.
        PictureBytes scan(prog.begin() + last, prog.end() - 2);
        PictureBytes b(prog.begin(), prog.end() - 2);
        for (int i = 0; i < 1000; i++) b.insert(b.end(), scan.begin(), scan.end());
        b.insert(b.end(), {0xFF, 0xD9});
        cases.push_back({"1000 scans", b});
    }
    for (auto& [what, bytes] : cases) {
        tree.Write("bad.jpg", AsText(bytes));
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(DecodeAll(tree.Internal("bad.jpg")).ok) << what;
        // The limit matters most for the repeated scans and the huge size, where a refusal that
        // came only after the work would be slow.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << what;
    }
}

}  // namespace
