/*
 * Puts a table of static functions in place of the current error box bracket and restores the
 * earlier one at the end. The table's functions carry no context, so they find the object through
 * an atomic pointer, which means one live instance at a time. Calls, posts and the exit value
 * share one mutex, since reports may come from other threads.
 */
#include "tests/support/fake_bracket.h"

#include <atomic>

namespace {
std::atomic<FakeBracket*> g_active{nullptr};
}  // namespace

FakeBracket::FakeBracket()
    : m_record{&FakeBracket::SetInDialog, &FakeBracket::BeginModal,      &FakeBracket::EndModal,
               &FakeBracket::FlipToGDISurface, &FakeBracket::AppExit, &FakeBracket::GetAppExit,
               &FakeBracket::PostErrorReport} {
    // The pointer is set before the table is installed, because the table's functions use it
    // without a null check. The destructor undoes the two in reverse order.
    g_active.store(this);
    m_previous = SetErrorBoxBracket(&m_record);
}

FakeBracket::~FakeBracket() {
    SetErrorBoxBracket(m_previous);
    g_active.store(nullptr);
}

std::vector<std::string> FakeBracket::Calls() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

void FakeBracket::Note(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(call);
}

std::vector<PostedReport> FakeBracket::Posts() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_posts;
}

uint32_t FakeBracket::AppExitValue() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dwAppExit;
}

void FakeBracket::SetAppExitValue(uint32_t dwValue) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_dwAppExit = dwValue;
}

void FakeBracket::SetInDialog(int bInDialog) {
    g_active.load()->Note("InDialog(" + std::to_string(bInDialog) + ")");
}

void FakeBracket::BeginModal() { g_active.load()->Note("BeginModal"); }

void FakeBracket::EndModal() { g_active.load()->Note("EndModal"); }

void FakeBracket::FlipToGDISurface(int bFlip) {
    g_active.load()->Note("Flip(" + std::to_string(bFlip) + ")");
}

uint32_t FakeBracket::AppExit(int32_t nCode) {
    FakeBracket* self = g_active.load();
    // Note takes and releases the mutex itself, so it must run before the lock below; std::mutex
    // is not recursive and would deadlock.
    self->Note("AppExit(" + std::to_string(nCode) + ")");
    std::lock_guard<std::mutex> lock(self->m_lock);
    // Counts up whatever the code is: after SetAppExitValue(4) the next request returns 5.
    return ++self->m_dwAppExit;
}

uint32_t FakeBracket::GetAppExit() { return g_active.load()->AppExitValue(); }

void FakeBracket::PostErrorReport(int nNumber, const char* lpDetail, const char* lpDetail2, int bExit,
                                  int32_t nExitCode) {
    FakeBracket* self = g_active.load();
    std::lock_guard<std::mutex> lock(self->m_lock);
    // Null details are stored as empty strings. The thread id is that of the posting thread, so a
    // test can tell where a report came from.
    self->m_posts.push_back({nNumber, lpDetail ? lpDetail : "", lpDetail2 ? lpDetail2 : "", bExit, nExitCode,
                             std::this_thread::get_id()});
}
