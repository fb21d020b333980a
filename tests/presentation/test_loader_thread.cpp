// The loader on its own thread: failures on the worker reach the relay, releases and stops while a
// load is in flight, the quit racing a request, the frame lock, a stress run beside the renderer,
// the window/full-screen switch and the worker's priority. Every test ends with the live-surface
// count back where it began.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "display/ordering_table.h"
#include "display/render_hooks.h"
#include "engine/buffered_data.h"
#include "foundation/app_exit.h"
#include "foundation/error_report.h"
#include "presentation/async_load.h"
#include "presentation/frame_lock.h"
#include "presentation/picture_file.h"
#include "presentation/picture_slot.h"
#include "shell/display_hooks.h"
#include "tests/presentation/picture_fixture.h"
#include "tests/support/picture_files.h"

#if defined(__SANITIZE_THREAD__)
// Each iteration stops and restarts the worker thread, and ThreadSanitizer slows such code
// heavily, so its build runs a tenth of the races.
constexpr int kQuitRaces = 1000;
#else
constexpr int kQuitRaces = 10000;
#endif

namespace {

// A latch the test picture step may wait on.
struct Latch {
    std::mutex lock;
    std::condition_variable cv;
    // All three are guarded by lock. bArmed makes the next Pass block, bEntered tells that a load
    // has arrived there, and bOpen lets it go on.
    bool bArmed = false, bOpen = false, bEntered = false;
    // Call this before queueing the load to be held. Clearing bOpen and bEntered matters because
    // both stay true after a round and would satisfy the next round's waits at once.
    void Arm() {
        std::lock_guard<std::mutex> lk(lock);
        bArmed = true;
        bOpen = bEntered = false;
    }
    // Runs on the thread doing the load. Unarmed, it returns at once. Armed, it holds one load and
    // then disarms itself, so the loads queued behind it run straight through. The wait gives up
    // the mutex, which is what lets Open take it.
    void Pass() {
        std::unique_lock<std::mutex> lk(lock);
        if (!bArmed) return;
        bEntered = true;
        cv.notify_all();
        cv.wait(lk, [&] { return bOpen; });
        bArmed = false;
    }
    // There is no timeout here, so a load must already be queued or be certain to come. bEntered
    // stays set, so it does not matter whether the worker arrives before or after this call.
    void WaitEntered() {
        std::unique_lock<std::mutex> lk(lock);
        cv.wait(lk, [&] { return bEntered; });
    }
    void Open() {
        std::lock_guard<std::mutex> lk(lock);
        bOpen = true;
        cv.notify_all();
    }
};
Latch g_latch;
std::atomic<int> g_nServed{0};

// Stands in for reading a picture file: it makes an 8x4 base surface without touching the disk.
// The counter goes up only after the latch, so a load still held there is not yet counted in
// g_nServed.
void LatchedStep(PICTURE_SLOT* lpSlot, const char* lpszName, uint32_t dwFlags) {
    g_latch.Pass();
    ++g_nServed;
    if (!(lpSlot->flags & PICFLAG_BASE) && !lpSlot->base) {
        lpSlot->base = Dxg_CreateSurface(8, 4, 1, GetSurfaceCaps(0));
        lpSlot->width = 8;
        lpSlot->height = 4;
    }
    (void)lpszName;
    MakePictureVariants(lpSlot, dwFlags);
}

class LoaderThreadTest : public PictureFixture {
protected:
    void SetUp() override {
        std::vector<std::string> names;
        for (int i = 0; i < 16; ++i) names.push_back("p" + std::to_string(i) + ".bmp");
        Build(32, names, true);
        g_nServed = 0;
    }
    // Only the file-reading step is replaced; the other loader steps keep their defaults.
    void UseLatchedStep() {
        LOADERSTEPS steps = GetDefaultLoaderSteps();
        steps.lpfnLoadPictureFile = LatchedStep;
        SetLoaderSteps(steps);
    }
    PICTURE_SLOT* Slot(uint32_t i) { return &g_lpFilePictureSlots[i]; }
    // The worker publishes a slot's flags between frames, so they are read under the frame lock.
    uint32_t Flags(uint32_t i) {
        FrameLockScope frame;
        return Slot(i)->flags;
    }
};

TEST_F(LoaderThreadTest, FailuresOnTheWorkerGoToTheRelay) {
    // A 3x2 picture at 24 bits needs two rows of 12 bytes after the 54-byte header. Cutting at 60
    // leaves 6 of those 24 bytes, which the table below expects to pass without a report.
    m_tree.Write("p1.bmp", picfile::Bmp(3, 2, 24, {1, 2, 3}).substr(0, 60));      // rows cut
    m_tree.Write("p2.bmp", picfile::Bmp(3, 2, 32, {1, 2, 3}));                    // refused depth
    SetNames({"p0.bmp", "p1.bmp", "p2.bmp", "p3.frm", "p4.bmp"});
    m_tree.Write("p3.frm", picfile::FileImage({{1, "x"}}));                        // no header
    m_tree.Write("p4.bmp", picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6}));            // lock fails
    struct Row {
        uint32_t handle;
        int report;  // -1: none
        int32_t code;
    } rows[] = {{0, -1, 0}, {1, -1, 0}, {2, ERRID_COLORDEPTH, -1}, {3, ERRID_FILEBROKEN, -1}, {4, ERRID_PROGRAM, 1}};
    for (const Row& r : rows) {
        // An exit requested by the previous row's error would otherwise still be in force for this
        // one.
        ResetAppExitForTest();
        // Armed just for p4.bmp, whose file is whole, so that the failure comes from locking the
        // surface and not from the data.
        if (r.handle == 4) DisplayGetFaults().nLockFail = 1;
        size_t before = m_bracket->Posts().size();
        {
            FrameLockScope frame;
            AcquirePicture(Slot(r.handle), r.handle, PICFLAG_BASE, 1);
            // Even a failed load sets the base flag, and it is already set here with the frame
            // still open.
            EXPECT_EQ(Slot(r.handle)->flags, PICFLAG_BASE) << r.handle;
        }
        auto posts = m_bracket->Posts();
        ASSERT_EQ(posts.size(), before + (r.report >= 0 ? 1 : 0)) << r.handle;
        if (r.report >= 0) {
            EXPECT_EQ(posts.back().nNumber, r.report);
            EXPECT_EQ(posts.back().nExitCode, r.code);
            // The report must have been posted by the worker and not by the thread that asked for
            // the picture.
            EXPECT_NE(posts.back().thread, std::this_thread::get_id());
        }
    }
    EXPECT_TRUE(m_boxes->Boxes().empty());
    DisplayGetFaults().nLockFail = 0;
}

TEST_F(LoaderThreadTest, AReleaseQueuedDuringALoadEmptiesTheSlot) {
    UseLatchedStep();
    {
        FrameLockScope frame;
        AcquirePicture(Slot(0), 0, PICFLAG_BASE, 0);
    }
    // Armed only after the base is loaded; otherwise that load would stop at the latch with nobody
    // to open it.
    g_latch.Arm();
    LOADREF x{0, 1, 0};
    LOADDONE grey{}, freed{};
    {
        FrameLockScope frame;
        ASSERT_EQ(AsyncLoad_RequestPicture(&x, PICFLAG_GREY, &grey), 1);
    }
    // From here the grey load is known to be in progress, so the release below is queued behind a
    // running load and not ahead of it.
    g_latch.WaitEntered();
    {
        FrameLockScope frame;
        ASSERT_EQ(AsyncLoad_RequestReleasePicture(&x, &freed), 1);
    }
    g_latch.Open();
    ASSERT_EQ(EventWait(freed.event, 10000), 1);
    // The release has finished, so the earlier grey request must have been signalled too, and
    // exactly once.
    EXPECT_EQ(EventSignalCount(grey.event), 1u);
    EXPECT_EQ(Flags(0), 0u);
    FrameLockScope frame;
    EXPECT_EQ(Slot(0)->base, nullptr);
    EXPECT_EQ(Slot(0)->grey, nullptr);
}

TEST_F(LoaderThreadTest, StopWithRequestsQueued) {
    UseLatchedStep();
    for (bool bExit : {false, true}) {
        AsyncLoad_Release();
        FreePictureSlots();
        ASSERT_EQ(CreatePictureSlots(), 1);
        ASSERT_EQ(AsyncLoad_Init(), 1);
        ResetAppExitForTest();
        g_nServed = 0;
        g_latch.Arm();
        // Static, so the events stay valid if a failed ASSERT leaves the test while requests still
        // point at them. The loop below resets them because they also survive from one pass to the
        // next.
        static LOADDONE done[200];
        for (LOADDONE& d : done) d = LOADDONE{};
        {
            FrameLockScope frame;
            for (int i = 0; i < 200; ++i) {
                LOADREF r{static_cast<uint32_t>(i % 16), 1, 0};
                // Requests 0-15 load the base of each slot and 16-31 add its grey. The remaining
                // 168 find both already present and run no step, which gives 16 + 16 = 32 served,
                // yet all 200 events must be signalled.
                ASSERT_EQ(AsyncLoad_RequestPicture(&r, i < 16 ? PICFLAG_BASE : PICFLAG_BASE | PICFLAG_GREY, &done[i]), 1);
            }
        }
        g_latch.WaitEntered();
        if (bExit) AppExit(0);
        // AsyncLoad_Release blocks this thread until the worker stops, and the worker is held at
        // the latch, so another thread has to open it. The delay gives the stop time to begin
        // first.
        std::thread opener([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            g_latch.Open();
        });
        AsyncLoad_Release();
        opener.join();
        for (LOADDONE& d : done) EXPECT_EQ(EventSignalCount(d.event), 1u);
        // Without an exit everything is served (the base of each slot, then its grey); with one only
        // the request in flight.
        EXPECT_EQ(g_nServed.load(), bExit ? 1 : 32) << bExit;
        ASSERT_EQ(AsyncLoad_Init(), 1);
    }
    ResetAppExitForTest();
}

TEST_F(LoaderThreadTest, AQuitNeverLeavesARequestQueued) {
    UseLatchedStep();
    for (int i = 0; i < kQuitRaces; ++i) {
        // The slot is emptied so that each request needs a real load and raises the count by one.
        FreePictureSlot(Slot(0));
        LOADREF r{0, 1, 0};
        {
            FrameLockScope frame;
            ASSERT_EQ(AsyncLoad_RequestPicture(&r, PICFLAG_BASE, nullptr), 1);
        }
        // Called without waiting for the request. No exit is pending, so the stop has to serve it
        // first; g_nServed is never reset in the loop and must therefore be i + 1.
        AsyncLoad_Release();
        ASSERT_EQ(g_nServed.load(), i + 1);
        ASSERT_EQ(Slot(0)->flags, PICFLAG_BASE);
        ASSERT_EQ(AsyncLoad_Init(), 1);
    }
}

TEST_F(LoaderThreadTest, APreloadPublishesOnlyAfterTheFrame) {
    UseLatchedStep();
    LOADREF r{3, 1, 0};
    LOADDONE d{};
    {
        FrameLockScope frame;
        ASSERT_EQ(AsyncLoad_RequestPicture(&r, PICFLAG_BASE, &d), 1);
        for (int i = 0; i < 1000 && g_nServed.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The step has run by now; the extra pause gives the worker a chance to publish too early,
        // which the checks below would catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(g_nServed.load(), 1);
        EXPECT_EQ(Slot(3)->flags, 0u);  // the worker waits for the frame to end
        EXPECT_EQ(EventSignalCount(d.event), 0u);
    }
    ASSERT_EQ(EventWait(d.event, 10000), 1);
    EXPECT_EQ(Flags(3), PICFLAG_BASE);
}

TEST_F(LoaderThreadTest, ASyncLoadInsideNestedFramesCompletes) {
    UseLatchedStep();
    std::atomic<bool> bDone{false};
    // A deadlocked main thread could never report its own failure, so after about ten seconds this
    // thread aborts the process.
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !bDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!bDone) {
            ADD_FAILURE() << "the frame lock deadlocked";
            std::abort();
        }
    });
    {
        FrameLockScope frame;
        LOADREF r{5, 1, 0};
        ASSERT_EQ(AsyncLoad_RequestPicture(&r, PICFLAG_BASE, nullptr), 1);  // a publish soon pending
        FrameLockScope nested;                                              // a local loop's frame
        // The main thread holds the frame lock twice while the worker may be waiting for it to
        // publish slot 5. The load can complete only if the worker gets its turn in spite of both
        // levels, and the depth must be 2 again afterwards.
        AcquirePicture(Slot(6), 6, PICFLAG_BASE, 1);
        EXPECT_EQ(Slot(6)->flags, PICFLAG_BASE);
        EXPECT_EQ(FrameLock_Depth(), 2);
        { FrameLockScope paint; }  // WM_PAINT inside
    }
    AsyncLoad_Flush();
    EXPECT_EQ(Flags(5), PICFLAG_BASE);
    bDone = true;
    watchdog.join();
}

TEST_F(LoaderThreadTest, StressBesideTheRenderer) {
    UseLatchedStep();
    static RENDERHOOKS hooks = GetDefaultRenderHooks();
    hooks.lpfnGetSlotSurfaces = GetSlotSurfaces;
    SetRenderHooks(&hooks);
    // The fixed seed repeats the same sequence of choices; only the interleaving with the worker
    // varies between runs.
    std::mt19937 rng(7);
    static LOADDONE done[64];
    for (LOADDONE& d : done) d = LOADDONE{};
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int n = 0;
    while (std::chrono::steady_clock::now() < until) {
        FrameLockScope frame;
        uint32_t slot = rng() % 16;
        LOADREF r{slot, 1, 0};
        switch (rng() % 4) {
            case 0: AsyncLoad_RequestPicture(&r, PICFLAG_BASE | (rng() % 2 ? PICFLAG_GREY : 0), &done[n++ % 64]); break;
            case 1: AsyncLoad_RequestReleasePicture(&r, nullptr); break;
            case 2: AcquirePicture(Slot(slot), slot, PICFLAG_BASE, 0); break;
            // One pass in four comes here and one in eight of those flushes, so about one frame in
            // 32 waits for the queue to drain.
            default: if (rng() % 8 == 0) AsyncLoad_Flush(); break;
        }
        for (uint32_t i = 0; i < 16; ++i) {
            SPRITEPRIM p{};
            p.head.byType = PRIM_SPRITE;
            p.nX = static_cast<int16_t>(i * 10);
            p.byAlpha = 255;
            // Even slots draw the base and odd ones the grey variant, whether or not the worker
            // has made it yet.
            p.byVariant = static_cast<uint8_t>(i % 2);
            p.lpSlot = Slot(i);
            DrawPrimSprite(&p);
        }
    }
    AsyncLoad_Flush();
    SetRenderHooks(nullptr);
}

TEST_F(LoaderThreadTest, ASpriteDrawsTheLoadedPictureAndItsVariants) {
    static RENDERHOOKS hooks = GetDefaultRenderHooks();
    hooks.lpfnGetSlotSurfaces = GetSlotSurfaces;
    SetRenderHooks(&hooks);
    const std::vector<uint32_t> src = {0, 0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0x808080};
    m_tree.Write("p0.bmp", picfile::Bmp(3, 2, 24, src));
    {
        FrameLockScope frame;
        AcquirePicture(Slot(0), 0, PICFLAG_BASE, 1);
    }
    ASSERT_NE(Slot(0)->base, nullptr);
    auto draw = [&](uint8_t variant) {
        // Each draw starts from a background colour absent from the picture, so a pixel skipped by
        // the colour key can be told from a drawn one.
        ASSERT_EQ(SurfaceColorFill(g_lpDDSBack, nullptr, PixelOf(0x123456)), 0);
        SPRITEPRIM p{};
        p.head.byType = PRIM_SPRITE;
        p.nX = 10;
        p.nY = 20;
        p.byAlpha = 255;
        p.byVariant = variant;
        p.lpSlot = Slot(0);
        DrawPrimSprite(&p);
    };
    draw(0);
    for (int i = 0; i < 6; ++i) {
        uint32_t expect = src[i] == 0 ? PixelOf(0x123456) : PixelOf(src[i]);  // black is the key at 24 bits
        EXPECT_EQ(BackPixel(10 + i % 3, 20 + i / 3), expect) << i;
    }
    // Variants in the renderer's order; each filled with its own colour to tell them apart.
    {
        FrameLockScope frame;
        AcquirePicture(Slot(0), 0, PICFLAG_GREY | PICFLAG_SEPIA | PICFLAG_DARK | PICFLAG_WHITE, 0);
    }
    const uint32_t colours[4] = {0x111111, 0x222222, 0x333333, 0x444444};
    DisplaySurface* v[4] = {Slot(0)->grey, Slot(0)->sepia, Slot(0)->dark, Slot(0)->white};
    for (int i = 0; i < 4; ++i) SurfaceColorFill(v[i], nullptr, PixelOf(colours[i]));
    for (uint8_t k = 1; k <= 4; ++k) {
        draw(k);
        // The sprite is at (10, 20), so this is column 1 of row 0.
        EXPECT_EQ(BackPixel(11, 20), PixelOf(colours[k - 1])) << int(k);
    }
    // A slot without flags draws nothing.
    PICTURE_SLOT empty{};
    // The surface is real but the flags are zero, so the flags and not the pointer must decide.
    // Pixel (1, 0) would be the picture's red one if it were drawn.
    empty.base = Slot(0)->base;
    SurfaceColorFill(g_lpDDSBack, nullptr, PixelOf(0x123456));
    SPRITEPRIM p{};
    p.head.byType = PRIM_SPRITE;
    p.byAlpha = 255;
    p.lpSlot = &empty;
    DrawPrimSprite(&p);
    EXPECT_EQ(BackPixel(1, 0), PixelOf(0x123456));
    SetRenderHooks(nullptr);
}

TEST_F(LoaderThreadTest, ADisplaySwitchFreesEveryPicture) {
    InstallDisplayHooks();
    m_tree.Write("p0.bmp", picfile::Bmp(3, 2, 24, {1, 2, 3, 4, 5, 6}));
    {
        FrameLockScope frame;
        AcquirePicture(Slot(0), 0, PICFLAG_BASE | PICFLAG_GREY, 1);
    }
    ASSERT_NE(Slot(0)->base, nullptr);
    EXPECT_EQ(Dxg_ToggleFullscreen(), 0);
    EXPECT_EQ(Slot(0)->flags, 0u);
    EXPECT_EQ(Slot(0)->base, nullptr);
    m_dwBaseLive = Live();  // the objects were made again
    {
        FrameLockScope frame;
        AcquirePicture(Slot(0), 0, PICFLAG_BASE, 1);
    }
    EXPECT_NE(Slot(0)->base, nullptr);
    // The second switch returns to the starting mode. It makes the display objects again too, so
    // the baseline for the live count is taken once more.
    EXPECT_EQ(Dxg_ToggleFullscreen(), 0);
    m_dwBaseLive = Live();
    Dxg_SetAppHooks(nullptr);
}

TEST_F(LoaderThreadTest, TheWorkerRunsOneStepBelowTheMainThread) {
    errno = 0;
    int mine = getpriority(PRIO_PROCESS, 0);
    // On Linux each thread has its own nice value, and PRIO_PROCESS accepts a thread id. A higher
    // value means a lower priority, so a main thread at 0 expects a worker at 1.
    int worker = getpriority(PRIO_PROCESS, static_cast<id_t>(AsyncLoad_WorkerThreadId()));
    EXPECT_EQ(worker, mine + 1);
}

}  // namespace

namespace {

// The window's destruction: the loader stops with a load in flight and more queued (the exit is
// requested, so they are dropped), then the display's release frees every picture before the
// objects go.
TEST_F(LoaderThreadTest, TheDestroyOrderLeavesNothingAlive) {
    UseLatchedStep();
    {
        FrameLockScope frame;
        for (uint32_t i = 0; i < 4; ++i) AcquirePicture(Slot(i), i, PICFLAG_BASE | PICFLAG_GREY, 1);
    }
    g_latch.Arm();
    static LOADDONE done[8];
    {
        FrameLockScope frame;
        for (uint32_t i = 0; i < 8; ++i) {
            done[i] = LOADDONE{};
            // Slots 8-15 are used so that the loads cut short here stay apart from slots 0-3,
            // whose finished surfaces the device release has to free.
            LOADREF r{8 + i, 1, 0};
            ASSERT_EQ(AsyncLoad_RequestPicture(&r, PICFLAG_BASE, &done[i]), 1);
        }
    }
    g_latch.WaitEntered();
    // Set while the worker is held in one load, so the other seven requests are still queued and
    // get dropped; their events must be signalled all the same.
    g_dwAppExit.fetch_or(0x10000000);
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g_latch.Open();
    });
    AsyncLoad_Release();
    opener.join();
    for (const LOADDONE& d : done) EXPECT_EQ(EventSignalCount(d.event), 1u);
    // Comes after AsyncLoad_Release, since a worker still running could put a surface into a slot
    // that has just been emptied.
    EXPECT_EQ(App_OnReleaseDevice(), 0);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(Slot(i)->flags, 0u) << i;
    EXPECT_EQ(Live(), m_dwBaseLive);
    ResetAppExitForTest();
}

}  // namespace
