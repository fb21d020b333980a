// The thread pieces (auto-reset events, the timed mutex, started threads) and the display layer's
// surface registry used from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/display_device.h"
#include "platform/threads.h"

namespace {

TEST(ThreadsTest, AnAutoResetEventWakesOnceAndTimesOut) {
    EVENTHANDLE e = EventCreate();
    // A wait of 0 only polls: nothing has been signalled yet, so it gives 0 at once.
    EXPECT_EQ(EventWait(e, 0), 0);
    EventSignal(e);
    EventSignal(e);  // signals do not add up
    EXPECT_EQ(EventWait(e, 0), 1);
    EXPECT_EQ(EventWait(e, 10), 0);
    // The counter counts signals, not wakes: two were sent though only one wait succeeded, and the
    // waits do not reset it.
    EXPECT_EQ(EventSignalCount(e), 2u);
    EXPECT_EQ(EventWait(nullptr, WAIT_FOREVER), 0);
    // A signal through a copy after the waiter dropped its handle touches live memory.
    EVENTHANDLE copy = e;
    // The reset clears only this handle, and the copy still owns the event. The signal is
    // remembered until someone waits, so the poll after it succeeds.
    e.reset();
    EventSignal(copy);
    EXPECT_EQ(EventWait(copy, 0), 1);
}

TEST(ThreadsTest, ASignalFromAnotherThreadEndsAWait) {
    EVENTHANDLE e = EventCreate();
    // The thread captures its own copy of the handle. The sleep makes it likely that the main
    // thread is already waiting, but the result does not depend on it, since an early signal is
    // kept for the next wait.
    std::thread t([e] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EventSignal(e);
    });
    EXPECT_EQ(EventWait(e, WAIT_FOREVER), 1);
    t.join();
}

TEST(ThreadsTest, TheTimedMutexGivesUpAfterItsTime) {
    TimedMutex m;
    ASSERT_EQ(m.Lock(0), 1);
    // The start value -1 is neither result of Lock, so a 0 below can only have come from the
    // thread.
    std::atomic<int> got{-1};
    std::thread t([&] { got = m.Lock(20); });
    // The join comes before Unlock, so the lock is held for the whole 20 ms and the attempt has to
    // time out.
    t.join();
    EXPECT_EQ(got.load(), 0);
    m.Unlock();
    std::thread u([&] {
        got = m.Lock(WAIT_FOREVER);
        m.Unlock();
    });
    u.join();
    EXPECT_EQ(got.load(), 1);
}

TEST(ThreadsTest, AThreadIsWaitedForAndItsIdKnown) {
    // The thread body is a lambda without captures, passed as a plain function with one pointer
    // argument. It can name go and ran only because they are static; the value 5 travels through
    // the argument.
    static std::atomic<int> ran{0};
    static EVENTHANDLE go = EventCreate();
    static int kFive = 5;
    uint32_t id = 0;
    THREADHANDLE h = ThreadStart([](void* arg) {
        EventWait(go, WAIT_FOREVER);
        ran = *static_cast<int*>(arg);
    }, &kFive, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    // The body is blocked on go, so this wait must time out. A timed-out wait leaves the handle
    // usable, and the same one is waited on again below.
    EXPECT_EQ(ThreadWait(h, 10), 0);
    EventSignal(go);
    EXPECT_EQ(ThreadWait(h, WAIT_FOREVER), 1);
    EXPECT_EQ(ran.load(), 5);
    // Closing also clears the caller's handle, as the next check shows, so close it only after the
    // last wait.
    ThreadClose(h);
    EXPECT_EQ(h, nullptr);
}

TEST(SurfaceRegistryTest, TwoMakersAndAReaderShareTheRegistry) {
    DisplayResetForTest();
    DisplayObject* dd = nullptr;
    ASSERT_EQ(DisplayObjectCreate(nullptr, &dd), 0);
    std::atomic<bool> stop{false};
    auto maker = [dd] {
        for (int i = 0; i < 2000; ++i) {
            DisplaySurface* s = nullptr;
            // A failed creation just skips the round. The checks rest on the surfaces alive at one
            // time, not on how many were made.
            if (SurfaceCreate(dd, 16, 8, SURFCAPS_OFFSCREENPLAIN, 0, &s) != 0) continue;
            uint8_t* bits = nullptr;
            int32_t pitch = 0;
            if (SurfaceLock(s, nullptr, &bits, &pitch) == 0) {
                bits[0] = 1;
                SurfaceUnlock(s);
            }
            SurfaceRelease(s);
        }
    };
    std::thread reader([&] {
        while (!stop) EXPECT_LE(DisplayObjectLiveSurfaces(dd), 2u);
    });
    std::thread a(maker), b(maker);
    a.join();
    b.join();
    stop = true;
    reader.join();
    EXPECT_EQ(DisplayObjectLiveSurfaces(dd), 0u);
    EXPECT_EQ(DisplayObjectRelease(dd), 0u);
}

// Every surface lock counts as a change, from any number of threads: more of them at once than
// the layer keeps counters for, and threads that end and hand their counters on. The count never
// goes back, and an armed lock fault is taken exactly as often as armed.
TEST(SurfaceRegistryTest, EveryThreadsChangesAreCountedAndFaultsTakenOnce) {
    DisplayResetForTest();
    DisplayObject* dd = nullptr;
    ASSERT_EQ(DisplayObjectCreate(nullptr, &dd), 0);
    // The expected total is 24 threads * 3 rounds * 3000 locks = 216000 changes. The 7 refused
    // locks are part of that number, because a refused attempt is not repeated and the total is
    // still met exactly.
    constexpr int kThreads = 24, kRounds = 3, kLocks = 3000, kFaults = 7;
    std::vector<DisplaySurface*> surfaces(kThreads);
    for (DisplaySurface*& s : surfaces) ASSERT_EQ(SurfaceCreate(dd, 8, 2, SURFCAPS_OFFSCREENPLAIN, 0, &s), 0);
    DisplayGetFaults().nLockFail = kFaults;
    std::atomic<int> failed{0};
    const uint64_t before = SurfaceChangeCount();
    for (int round = 0; round < kRounds; ++round) {
        // Both flags belong to one round, so every thread that refers to them must be joined
        // before the round ends. The go flag holds the lockers back until all 24 have been
        // started, so that they really compete.
        std::atomic<bool> stop{false}, go{false};
        std::thread watcher([&] {
            uint64_t last = SurfaceChangeCount();
            while (!stop) {
                const uint64_t now = SurfaceChangeCount();
                EXPECT_GE(now, last);
                last = now;
            }
        });
        // Each thread gets its own surface, copied into the lambda because t moves on. What the
        // threads share is the change counting and the armed faults, not the pixels.
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, s = surfaces[t]] {
                while (!go) std::this_thread::yield();
                for (int i = 0; i < kLocks; ++i) {
                    uint8_t* bits = nullptr;
                    int32_t pitch = 0;
                    if (SurfaceLock(s, nullptr, &bits, &pitch) != 0) {
                        ++failed;
                        continue;
                    }
                    bits[0] = static_cast<uint8_t>(i);
                    SurfaceUnlock(s);
                }
            });
        go = true;
        for (std::thread& t : threads) t.join();
        stop = true;
        watcher.join();
    }
    EXPECT_EQ(SurfaceChangeCount() - before, uint64_t{kThreads} * kRounds * kLocks);
    EXPECT_EQ(failed.load(), kFaults);
    EXPECT_EQ(DisplayGetFaults().nLockFail, 0);
    for (DisplaySurface* s : surfaces) {
        // Every successful lock was paired with an unlock, so one more unlock must be refused.
        EXPECT_EQ(SurfaceUnlock(s), DISPLAYERR_NOTLOCKED);
        SurfaceRelease(s);
    }
    EXPECT_EQ(DisplayObjectRelease(dd), 0u);
    DisplayResetForTest();
}

}  // namespace
