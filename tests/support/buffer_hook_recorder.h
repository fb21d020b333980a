// Records every report of the buffer-error hook for the life of the object, then puts the previous
// hook back. One recorder at a time.
#pragma once

#include <cstdint>
#include <vector>

struct BufferHookReport {
    int nCode;
    uint32_t dwTag;
    bool operator==(const BufferHookReport&) const = default;
};

class BufferHookRecorder {
public:
    BufferHookRecorder();
    ~BufferHookRecorder();
    BufferHookRecorder(const BufferHookRecorder&) = delete;
    BufferHookRecorder& operator=(const BufferHookRecorder&) = delete;

    const std::vector<BufferHookReport>& Reports() const { return m_reports; }
    // The codes alone, in order.
    std::vector<int> Codes() const;
    void Clear() { m_reports.clear(); }

private:
    static int Hook(int nCode, uint32_t dwTag);
    std::vector<BufferHookReport> m_reports;
    int (*m_lpfnPrevious)(int, uint32_t);
};
