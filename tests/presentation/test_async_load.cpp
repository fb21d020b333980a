// The loader's queue, served one request at a time on the test's own thread: order, duplicates,
// releases between loads, flushes, refusals, the fixed number of request slots, and the loader's
// life before, between and after its runs.
#include <gtest/gtest.h>

#include <vector>

#include "engine/buffered_data.h"
#include "gamedata/gamefile.h"
#include "foundation/app_exit.h"
#include "presentation/async_load.h"
#include "presentation/picture_slot.h"
#include "tests/presentation/picture_fixture.h"

namespace {

// Runs the loader's request queue on the calling thread: the tests append requests through the
// AsyncLoad calls and take them off with AsyncLoad_ServeOne, so the state between two requests can
// be checked. A picture step put in through the loader steps logs its calls, which tells a request
// that did work from one skipped as a duplicate. The signal counts of the LOADDONE events show
// when a waiter would wake. A second fixture rebuilds the slot pool with character views and
// counts their build, release and reset steps.
struct Served {
    uint32_t slot;
    uint32_t flags;
};
std::vector<Served> g_served;
// Called from inside the picture step, so a test can append to the queue while its head is being
// served.
void (*g_onServe)() = nullptr;

// The test picture step: a 4x2 surface with a pattern, and any variant asked as a copy of it.
void TestPictureStep(PICTURE_SLOT* lpSlot, const char*, uint32_t dwFlags) {
    // The index is a pointer difference within the file-picture array, so this step must not be
    // given a slot of the view pool.
    g_served.push_back({static_cast<uint32_t>(lpSlot - g_lpFilePictureSlots), dwFlags});
    // Runs before the slot's flags are set. A request made from the hook still finds the picture
    // missing and is queued instead of being refused as present.
    if (g_onServe) g_onServe();
    if (!(lpSlot->flags & PICFLAG_BASE)) {
        lpSlot->base = Dxg_CreateSurface(4, 2, 1, GetSurfaceCaps(0));
        lpSlot->width = 4;
        lpSlot->height = 2;
        lpSlot->flags |= PICFLAG_BASE;
    }
    // Only the surface is made here. The grey flag a test later finds in the slot is added by the
    // loader after the step.
    if ((dwFlags & PICFLAG_GREY) && !lpSlot->grey) lpSlot->grey = Dxg_DuplicateSurface(lpSlot->base, 0x2840);
}

class LoaderQueueTest : public PictureFixture {
protected:
    void SetUp() override {
        // Five entries give the ids 0 to 4, so id 5 in the refusal rows is the first one past the
        // end.
        Build(32, {"a.bmp", "b.bmp", "c.bmp", "", "e.bmp"});
        LOADERSTEPS steps = GetDefaultLoaderSteps();
        steps.lpfnLoadPictureFile = TestPictureStep;
        SetLoaderSteps(steps);
        g_served.clear();
        g_onServe = nullptr;
    }
    void TearDown() override {
        // Requests a test left behind are served before the base fixture is torn down. With a
        // stopped loader this ends at once, since -1 also ends the loop.
        Drain();
        g_onServe = nullptr;
        PictureFixture::TearDown();
    }
    // Counts the requests taken off the queue, skipped duplicates included, so the result can be
    // larger than the number of step calls in g_served.
    int Drain() {
        int n = 0;
        while (AsyncLoad_ServeOne() == 1) ++n;
        return n;
    }
    // Type 1 is a file picture; the tests below use 2 for waves and 64 for character views.
    static LOADREF Ref(uint32_t id, uint16_t type = 1) { return LOADREF{id, type, 0}; }
    static uint32_t Signals(const LOADDONE& d) { return EventSignalCount(d.event); }
};

TEST_F(LoaderQueueTest, ASecondPreloadIsSignalledWithTheFirstAndNeverServed) {
    LOADREF p = Ref(0);
    LOADDONE d1{}, d2{};
    ASSERT_EQ(AsyncLoad_RequestPicture(&p, PICFLAG_BASE, &d1), 1);
    ASSERT_EQ(AsyncLoad_RequestPicture(&p, PICFLAG_BASE, &d2), 1);
    EXPECT_EQ(Signals(d1), 0u);
    ASSERT_EQ(AsyncLoad_ServeOne(), 1);
    EXPECT_EQ(g_served.size(), 1u);
    EXPECT_EQ(Signals(d1), 1u);
    EXPECT_EQ(Signals(d2), 1u);  // right after the first
    // The duplicate is already signalled but keeps its place until its turn comes, so it still
    // counts against the queue's capacity.
    EXPECT_EQ(AsyncLoad_QueuedCount(), 1u);
    ASSERT_EQ(AsyncLoad_ServeOne(), 1);  // unlinked, skipped
    EXPECT_EQ(g_served.size(), 1u);
    EXPECT_EQ(Signals(d2), 1u);
}

TEST_F(LoaderQueueTest, GreyBehindBaseIsNoDuplicate) {
    LOADREF p = Ref(1);
    ASSERT_EQ(AsyncLoad_RequestPicture(&p, PICFLAG_BASE, nullptr), 1);
    // Base alone does not cover base and grey, so this request has work left after the first and
    // must reach the step.
    ASSERT_EQ(AsyncLoad_RequestPicture(&p, PICFLAG_BASE | PICFLAG_GREY, nullptr), 1);
    EXPECT_EQ(Drain(), 2);
    ASSERT_EQ(g_served.size(), 2u);
    EXPECT_NE(g_lpFilePictureSlots[1].grey, nullptr);
    EXPECT_EQ(g_lpFilePictureSlots[1].flags, PICFLAG_BASE | PICFLAG_GREY);
}

TEST_F(LoaderQueueTest, ASyncRequestForFlagsPresentQueuesNothing) {
    // Only the flag is set, without a surface: the decision to queue nothing rests on the flags.
    g_lpFilePictureSlots[2].flags = PICFLAG_BASE;
    LOADREF p = Ref(2);
    AsyncLoad_LoadPictureWait(&p, PICFLAG_BASE);  // would wait for ever if it queued (no thread)
    EXPECT_EQ(AsyncLoad_QueuedCount(), 0u);
}

TEST_F(LoaderQueueTest, TheQueueHoldsAtMost256) {
    // Gives the release below something to free, so that its 0 comes from the full queue and not
    // from an empty slot.
    g_lpFilePictureSlots[0].flags = PICFLAG_BASE;
    LOADREF p = Ref(0), q = Ref(1);
    // Equal requests are not merged when they are queued. Each takes a slot of its own, and
    // duplicates are found only when the first is served.
    for (uint32_t i = 0; i < LOADREQ_SLOTS; ++i) ASSERT_EQ(AsyncLoad_RequestPicture(&q, PICFLAG_BASE, nullptr), 1);
    LOADDONE d{};
    EXPECT_EQ(AsyncLoad_RequestPicture(&q, PICFLAG_BASE, &d), 0);
    EXPECT_EQ(AsyncLoad_RequestReleasePicture(&p, &d), 0);
    EXPECT_EQ(d.event, nullptr);
    EXPECT_EQ(AsyncLoad_QueuedCount(), LOADREQ_SLOTS);
    EXPECT_EQ(Drain(), static_cast<int>(LOADREQ_SLOTS));
    EXPECT_EQ(g_served.size(), 1u);  // the rest were duplicates
}

TEST_F(LoaderQueueTest, AReleaseBetweenTwoLoadsIsServedInOrder) {
    LOADREF x = Ref(4);
    LOADDONE d1{}, d2{}, d3{};
    ASSERT_EQ(AsyncLoad_RequestPicture(&x, PICFLAG_BASE, &d1), 1);
    g_lpFilePictureSlots[4].flags = PICFLAG_BASE;  // so that the release is accepted now
    ASSERT_EQ(AsyncLoad_RequestReleasePicture(&x, &d2), 1);
    // Back to empty, or the third request would be refused because its flags are present.
    g_lpFilePictureSlots[4].flags = 0;
    ASSERT_EQ(AsyncLoad_RequestPicture(&x, PICFLAG_BASE, &d3), 1);
    ASSERT_EQ(AsyncLoad_ServeOne(), 1);
    EXPECT_EQ(Signals(d3), 0u);  // not a duplicate: the release stands between
    // The release empties what the first load filled and the second load fills it again, hence two
    // step calls for three requests.
    EXPECT_EQ(Drain(), 2);
    EXPECT_EQ(g_served.size(), 2u);
    EXPECT_EQ(g_lpFilePictureSlots[4].flags, PICFLAG_BASE);
    EXPECT_NE(g_lpFilePictureSlots[4].base, nullptr);
    for (LOADDONE* d : {&d1, &d2, &d3}) EXPECT_EQ(Signals(*d), 1u);
}

TEST_F(LoaderQueueTest, ADuplicateAppendedWhileTheHeadIsServedIsMarked) {
    // Static because the hook is a plain function pointer and its lambda can capture nothing; the
    // next line resets it in case the test is repeated in one process.
    static LOADDONE late{};
    late = LOADDONE{};
    g_onServe = [] {
        LOADREF p = Ref(0);
        g_onServe = nullptr;
        ASSERT_EQ(AsyncLoad_RequestPicture(&p, PICFLAG_BASE, &late), 1);
    };
    LOADREF p = Ref(0);
    ASSERT_EQ(AsyncLoad_RequestPicture(&p, PICFLAG_BASE, nullptr), 1);
    ASSERT_EQ(AsyncLoad_ServeOne(), 1);
    // The request arrived during the step and is signalled by the same ServeOne call, so
    // duplicates are looked for after the step returns.
    EXPECT_EQ(EventSignalCount(late.event), 1u);
    Drain();
    EXPECT_EQ(g_served.size(), 1u);
    EXPECT_EQ(EventSignalCount(late.event), 1u);
}

TEST_F(LoaderQueueTest, AFlushSignalsEachOnce) {
    LOADREF a = Ref(0), b = Ref(1);
    LOADDONE d[4]{};
    ASSERT_EQ(AsyncLoad_RequestPicture(&a, PICFLAG_BASE, &d[0]), 1);
    ASSERT_EQ(AsyncLoad_RequestPicture(&a, PICFLAG_BASE, &d[1]), 1);  // a duplicate of the first
    ASSERT_EQ(AsyncLoad_RequestPicture(&b, PICFLAG_BASE, &d[2]), 1);
    ASSERT_EQ(AsyncLoad_RequestPicture(&b, PICFLAG_GREY, &d[3]), 1);
    // Serves the first request and signals its duplicate, which stays queued. The flush then has
    // three entries but must signal only the last two, or d[1] would count 2.
    ASSERT_EQ(AsyncLoad_ServeOne(), 1);
    AsyncLoad_Flush();
    EXPECT_EQ(AsyncLoad_QueuedCount(), 0u);
    for (const LOADDONE& x : d) EXPECT_EQ(Signals(x), 1u);
    EXPECT_EQ(g_served.size(), 1u);
}

TEST_F(LoaderQueueTest, TheServedIdIsTheOneQueued) {
    LOADREF p = Ref(1);
    // The id is fixed at this call, so the caller may change its LOADREF afterwards without
    // redirecting the load.
    ASSERT_EQ(AsyncLoad_RequestPicture(&p, PICFLAG_BASE, nullptr), 1);
    p.id = 2;  // event data moved or was rebuilt after queueing
    Drain();
    ASSERT_EQ(g_served.size(), 1u);
    EXPECT_EQ(g_served[0].slot, 1u);
    EXPECT_EQ(g_lpFilePictureSlots[2].flags, 0u);
}

TEST_F(LoaderQueueTest, RefusalsQueueNothingAndMakeNoEvent) {
    // Needed by two rows: "flags present" must find the base there, and "release type 5" must fail
    // for its type and not for an empty slot.
    g_lpFilePictureSlots[1].flags = PICFLAG_BASE;
    struct Row {
        const char* what;
        int (*call)(LOADDONE*);
    } rows[] = {
        {"NULL ref", [](LOADDONE* d) { return AsyncLoad_RequestPicture(nullptr, PICFLAG_BASE, d); }},
        {"type 0", [](LOADDONE* d) { LOADREF r{0, 0, 0}; return AsyncLoad_RequestPicture(&r, PICFLAG_BASE, d); }},
        {"type 5", [](LOADDONE* d) { LOADREF r{0, 5, 0}; return AsyncLoad_RequestPicture(&r, PICFLAG_BASE, d); }},
        {"type 63", [](LOADDONE* d) { LOADREF r{0, 63, 0}; return AsyncLoad_RequestPicture(&r, PICFLAG_BASE, d); }},
        {"type 65", [](LOADDONE* d) { LOADREF r{0, 65, 0}; return AsyncLoad_RequestPicture(&r, PICFLAG_BASE, d); }},
        {"invalid id", [](LOADDONE* d) { LOADREF r{5, 1, 0}; return AsyncLoad_RequestPicture(&r, PICFLAG_BASE, d); }},
        {"bad pool", [](LOADDONE* d) { LOADREF r{0x83000000, 1, 0}; return AsyncLoad_RequestPicture(&r, PICFLAG_BASE, d); }},
        {"no name", [](LOADDONE* d) { LOADREF r{0x01000000, 1, 0}; return AsyncLoad_RequestPicture(&r, PICFLAG_BASE, d); }},
        {"view without record", [](LOADDONE* d) { LOADREF r{0, 64, 0}; return AsyncLoad_RequestPicture(&r, PICFLAG_BASE, d); }},
        {"flags present", [](LOADDONE* d) { LOADREF r{1, 1, 0}; return AsyncLoad_RequestPicture(&r, PICFLAG_BASE, d); }},
        {"flags 0", [](LOADDONE* d) { LOADREF r{0, 1, 0}; return AsyncLoad_RequestPicture(&r, 0, d); }},
        {"release of an empty slot", [](LOADDONE* d) { LOADREF r{0, 1, 0}; return AsyncLoad_RequestReleasePicture(&r, d); }},
        {"release type 5", [](LOADDONE* d) { LOADREF r{1, 5, 0}; return AsyncLoad_RequestReleasePicture(&r, d); }},
        {"release of no view", [](LOADDONE* d) { LOADREF r{0, 64, 0}; return AsyncLoad_RequestReleasePicture(&r, d); }},
        {"wave type 1", [](LOADDONE* d) { LOADREF r{0, 1, 0}; return AsyncLoad_RequestWave(&r, d); }},
        {"wave without entry", [](LOADDONE* d) { LOADREF r{0, 2, 0}; return AsyncLoad_RequestWave(&r, d); }},
        {"wave id past the names", [](LOADDONE* d) { LOADREF r{9, 2, 0}; return AsyncLoad_RequestReleaseWave(&r, d); }},
        {"wave release not prepared", [](LOADDONE* d) { LOADREF r{0, 2, 0}; return AsyncLoad_RequestReleaseWave(&r, d); }},
    };
    for (const Row& r : rows) {
        // A fresh record for each row, so an event made by one row cannot be taken for another's.
        LOADDONE d{};
        EXPECT_EQ(r.call(&d), 0) << r.what;
        EXPECT_EQ(d.event, nullptr) << r.what;
    }
    // Checked once after all rows, since nothing is served in between and a wrongly queued request
    // would still be counted.
    EXPECT_EQ(AsyncLoad_QueuedCount(), 0u);
}

TEST_F(LoaderQueueTest, WavesGoThroughTheSoundSteps) {
    // Stand for the sound system's state. They are static because the steps below are lambdas
    // without captures, and are reset for repeated runs.
    static int prepared = 0, loads = 0, unloads = 0;
    static int entry = 0;
    prepared = loads = unloads = 0;
    LOADERSTEPS steps = GetDefaultLoaderSteps();
    steps.lpfnLoadPictureFile = TestPictureStep;
    // Only id 1 has an entry; the address merely has to be non-null.
    steps.lpfnGetSoundEntry = [](uint32_t id) -> void* { return id == 1 ? &entry : nullptr; };
    steps.lpfnIsSoundPrepared = [](const void*) { return prepared; };
    steps.lpfnPreloadSound = [](uint32_t) { ++loads, prepared = 1; };
    steps.lpfnUnloadSound = [](uint32_t) { ++unloads, prepared = 0; };
    SetLoaderSteps(steps);
    LOADREF w{1, 2, 0};
    EXPECT_EQ(AsyncLoad_RequestReleaseWave(&w, nullptr), 0);  // not prepared
    ASSERT_EQ(AsyncLoad_RequestWave(&w, nullptr), 1);
    // The prepared state changes when the request is served, not when it is queued, so the checks
    // that follow need this drain.
    Drain();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(AsyncLoad_RequestWave(&w, nullptr), 0);  // prepared
    ASSERT_EQ(AsyncLoad_RequestReleaseWave(&w, nullptr), 1);
    Drain();
    EXPECT_EQ(unloads, 1);
}

TEST_F(LoaderQueueTest, AStoppedLoaderAnswersAtOnce) {
    AsyncLoad_Release();
    LOADREF p = Ref(0);
    LOADDONE d{};
    EXPECT_EQ(AsyncLoad_RequestPicture(&p, PICFLAG_BASE, &d), 0);
    EXPECT_EQ(AsyncLoad_RequestReleasePicture(&p, &d), 0);
    AsyncLoad_LoadPictureWait(&p, PICFLAG_BASE);
    AsyncLoad_Flush();
    // A stopped loader gives -1, where a request taken off the queue gives 1.
    EXPECT_EQ(AsyncLoad_ServeOne(), -1);
    AsyncLoad_Release();  // twice: harmless
    // A restart gives a working queue again, and the LOADDONE that was refused above can be used
    // for a new request.
    ASSERT_EQ(AsyncLoad_InitWithoutThread(), 1);
    ASSERT_EQ(AsyncLoad_RequestPicture(&p, PICFLAG_BASE, &d), 1);
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(EventSignalCount(d.event), 1u);
}

TEST_F(LoaderQueueTest, AtExitLoadsAreDroppedAndReleasesServed) {
    LOADREF a = Ref(0), b = Ref(1);
    g_lpFilePictureSlots[1].flags = PICFLAG_BASE;
    LOADDONE d1{}, d2{};
    ASSERT_EQ(AsyncLoad_RequestPicture(&a, PICFLAG_BASE, &d1), 1);
    ASSERT_EQ(AsyncLoad_RequestReleasePicture(&b, &d2), 1);
    AppExit(0);
    // The load is taken off and signalled without reaching the step, so a waiter is not left
    // hanging at exit, while the release does its work.
    EXPECT_EQ(Drain(), 2);
    EXPECT_TRUE(g_served.empty());
    EXPECT_EQ(g_lpFilePictureSlots[0].flags, 0u);
    EXPECT_EQ(g_lpFilePictureSlots[1].flags, 0u);
    EXPECT_EQ(Signals(d1), 1u);
    EXPECT_EQ(Signals(d2), 1u);
    // The exit state outlives the test; left set, it would make the loader drop the loads of later
    // tests.
    ResetAppExitForTest();
}

}  // namespace

namespace {

int g_viewBuilds = 0, g_viewReleases = 0, g_viewResets = 0;
// Holds the view last built, and its address also serves as the non-null view record in the steps.
uint32_t g_lastView = 0;

class LoaderViewTest : public LoaderQueueTest {
protected:
    void SetUp() override {
        LoaderQueueTest::SetUp();
        // Two character views in the game data (the pool reads only the count).
        FreePictureSlots();
        g_GameDataBlock[GF_BLOCK_CHR_CHRVIEW].dwCount = 2;
        // The view pool is sized from the count when it is created, so the slots of the base
        // fixture had to be freed and the count set first.
        ASSERT_EQ(CreatePictureSlots(), 1);
        LOADERSTEPS steps = GetDefaultLoaderSteps();
        steps.lpfnLoadPictureFile = TestPictureStep;
        steps.lpfnGetChrViewRecord = [](uint32_t v) -> const void* { return v < 2 ? &g_lastView : nullptr; };
        steps.lpfnReleaseChrViewPictures = [](uint32_t) { ++g_viewReleases; };
        steps.lpfnBuildChrViewPictures = [](PICTURE_SLOT* first, uint32_t v, uint32_t) {
            ++g_viewBuilds;
            g_lastView = v;
            // Only the last of the 64 slots gets a surface, so a release that stopped short of the
            // end would be noticed.
            first[63].base = Dxg_CreateSurface(2, 2, 1, 0x2840);  // the view's last frame
        };
        steps.lpfnResetChrViewStatus = [](uint32_t) { ++g_viewResets; };
        SetLoaderSteps(steps);
        g_viewBuilds = g_viewReleases = g_viewResets = 0;
    }
    void TearDown() override {
        // Pending requests write into the slots, so they are served before the pool is freed. The
        // count then returns to 0 for the pools of later tests.
        Drain();
        FreePictureSlots();
        g_GameDataBlock[GF_BLOCK_CHR_CHRVIEW].dwCount = 0;
        LoaderQueueTest::TearDown();
    }
};

TEST_F(LoaderViewTest, AViewIsBuiltIntoItsSixtyFourSlotsAndFreedWithThem) {
    LOADREF v{1, 64, 0};
    ASSERT_EQ(AsyncLoad_RequestPicture(&v, PICFLAG_BASE, nullptr), 1);
    EXPECT_EQ(g_viewReleases, 1);  // the stale frames go on the requesting thread
    Drain();
    EXPECT_EQ(g_viewBuilds, 1);
    EXPECT_EQ(g_lastView, 1u);
    // The top byte is the pool and the low 24 bits are view * 64 + frame, so view 1 starts at
    // index 64.
    PICTURE_SLOT* first = GetPictureSlot(0x81000000 + 64);
    ASSERT_NE(first, nullptr);
    // The build step above sets no flag; the loader marks the view's first slot for all 64 frames.
    EXPECT_EQ(first->flags, PICFLAG_BASE);
    EXPECT_NE(first[63].base, nullptr);
    ASSERT_EQ(AsyncLoad_RequestReleasePicture(&v, nullptr), 1);
    Drain();
    EXPECT_EQ(first->flags, 0u);
    EXPECT_EQ(first[63].base, nullptr);
    EXPECT_EQ(g_viewResets, 1);
    LOADREF none{2, 64, 0};
    EXPECT_EQ(AsyncLoad_RequestPicture(&none, PICFLAG_BASE, nullptr), 0);
    EXPECT_EQ(GetPictureSlot(0x81000000 + 128), nullptr);  // no third view: no wrap onto another
}

}  // namespace

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// 300,000 views: the pool is capped at what a 24-bit index can address (its untouched slots stay
// unwritten memory), and a view past the cap gets no request rather than another view's frames.
TEST_F(LoaderViewTest, ViewsPastTheHandleRangeAreRefused) {
    FreePictureSlots();
    g_GameDataBlock[GF_BLOCK_CHR_CHRVIEW].dwCount = 300000;
    ASSERT_EQ(CreatePictureSlots(), 1);
    EXPECT_EQ(g_dwChrViewCount, PICSLOT_VIEW_MAX);
    // The highest index, 0xFFFFFF or 16,777,215, is the last frame of the last view: 262,144 * 64
    // - 1. The 300,000 views asked for would need 19,200,000 slots.
    EXPECT_EQ(GetPictureSlot(0x81FFFFFF), &g_lpChrViewPictureSlots[PICSLOT_VIEW_MAX * 64 - 1]);
    LOADERSTEPS steps = GetDefaultLoaderSteps();
    steps.lpfnGetChrViewRecord = [](uint32_t) -> const void* { return &g_lastView; };  // every view exists
    steps.lpfnReleaseChrViewPictures = [](uint32_t) {};
    SetLoaderSteps(steps);
    // The first view past the cap would start at index 2^24, which no longer fits in 24 bits and
    // would wrap to view 0.
    LOADREF past{PICSLOT_VIEW_MAX, 64, 0};
    EXPECT_EQ(AsyncLoad_RequestPicture(&past, PICFLAG_BASE, nullptr), 0);
    // View 0 now looks loaded, so a release whose index wrapped onto it would be accepted instead
    // of returning 0.
    g_lpChrViewPictureSlots[0].flags = PICFLAG_BASE;
    EXPECT_EQ(AsyncLoad_RequestReleasePicture(&past, nullptr), 0);
    g_lpChrViewPictureSlots[0].flags = 0;
    FreePictureSlots();
}
#endif

}  // namespace
