// A stand-in for the shell's side of the error boxes: installed for the life of the object, it
// records the bracket calls in order and the error reports posted, and keeps its own exit request
// (AppExit adds 1, as the shell's does).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/error_report.h"

struct PostedReport {
    int nNumber;
    std::string strDetail;
    std::string strDetail2;
    int bExit;
    int32_t nExitCode;
    std::thread::id thread;
};

class FakeBracket {
public:
    FakeBracket();
    ~FakeBracket();
    FakeBracket(const FakeBracket&) = delete;
    FakeBracket& operator=(const FakeBracket&) = delete;

    // The calls in order: "InDialog(1)", "BeginModal", "Flip(1)", "EndModal", "InDialog(0)",
    // "AppExit(1)", and anything added with Note.
    std::vector<std::string> Calls() const;
    void Note(const std::string& call);
    std::vector<PostedReport> Posts() const;

    uint32_t AppExitValue() const;
    void SetAppExitValue(uint32_t dwValue);

private:
    static void SetInDialog(int bInDialog);
    static void BeginModal();
    static void EndModal();
    static void FlipToGDISurface(int bFlip);
    static uint32_t AppExit(int32_t nCode);
    static uint32_t GetAppExit();
    static void PostErrorReport(int nNumber, const char* lpDetail, const char* lpDetail2, int bExit,
                                int32_t nExitCode);

    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<PostedReport> m_posts;
    uint32_t m_dwAppExit = 0;
    ERRORBOXBRACKET m_record;
    const ERRORBOXBRACKET* m_previous;
};
