// Reads one or more buffer streams from arbitrary bytes, into a fresh record and into a small
// existing buffer, and walks every view of each buffer read: no input may crash, hang or touch
// memory outside the buffers.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/buffer.h"
#include "foundation/buffer_stream.h"
#include "foundation/buffer_view.h"
#include "platform/debug_output.h"

namespace {

constexpr int kMaxStreams = 16;
constexpr uint32_t kMaxWalk = 256;  // items walked per view, so that quadratic walks stay quick

volatile uint8_t g_bySink;

void Touch(const void* p, uint32_t size) {
    if (p == nullptr || size == 0) return;
    const auto* b = static_cast<const uint8_t*>(p);
    g_bySink = static_cast<uint8_t>(b[0] ^ b[size - 1]);
}

void WalkStrings(VBUFFER* lpBuffer, int nDepth) {
    const uint32_t n = lpBuffer->dwCount < kMaxWalk ? lpBuffer->dwCount : kMaxWalk;
    for (uint32_t i = 0; i < n; ++i) {
        STRINGITEM* lpItem = GetStringItem(lpBuffer, i);
        if (lpItem == nullptr) continue;
        Touch(lpItem, lpItem->dwSize);
        if (const char* lpszText = GetStringBuffer(lpBuffer, static_cast<int>(i))) g_bySink = static_cast<uint8_t>(std::strlen(lpszText));
        if (nDepth == 0) {
            VBUFFER list{};
            AttachStringList(&list, lpItem);
            WalkStrings(&list, 1);
        }
    }
}

void WalkArray(const VBUFFER* lpBuffer) {
    const uint32_t n = lpBuffer->dwCount < kMaxWalk * 16 ? lpBuffer->dwCount : kMaxWalk * 16;
    for (uint32_t i = 0; i < n; ++i) Touch(GetArrayPointer(lpBuffer, i), lpBuffer->dwItemSize);
}

void WalkLinks(VBUFFER* lpBuffer, int32_t nHeadWord) {
    if (lpBuffer->dwItemSize < 4) return;
    const uint32_t n = lpBuffer->dwCount < kMaxWalk ? lpBuffer->dwCount : kMaxWalk;
    // Every slot as the start of a chain, and a head word from the input.
    for (uint32_t i = 0; i <= n; ++i) {
        int32_t head = i < n ? static_cast<int32_t>(i) : nHeadWord;
        for (uint32_t k = 0; k <= n; ++k) {
            void* lpSlot = GetLinkBuffer(lpBuffer, &head, k);
            if (lpSlot == nullptr) break;
            Touch(lpSlot, lpBuffer->dwItemSize);
        }
    }
    int32_t head = nHeadWord;
    InsertTailLinkPointer(lpBuffer, &head);
    InsertHeadLinkPointer(lpBuffer, &head);
    FreeLinkChain(lpBuffer, &head);
}

void WalkAll(VBUFFER* lpBuffer, int32_t nHeadWord) {
    WalkArray(lpBuffer);
    WalkStrings(lpBuffer, 0);
    WalkLinks(lpBuffer, nHeadWord);
    if (lpBuffer->dwItemSize == 0) ChangeStringBuffer(lpBuffer, 0, "change");
    else AddArrayPointer(lpBuffer);
}

void DiscardDebugOutput(void*, const char*, std::size_t) {}

// Reads streams one after another from the bytes; into a fresh record each time, or into one
// existing buffer that is reused.
void ReadAll(const uint8_t* data, size_t size, bool bExisting) {
    std::vector<uint8_t> copy(data, data + size);
    FILE* fp = fmemopen(copy.data(), copy.size(), "rb");
    if (fp == nullptr) return;
    int32_t nHeadWord = LINK_END;
    if (size >= 4) std::memcpy(&nHeadWord, data, 4);
    VBUFFER existing{};
    if (bExisting) CreateBuffer(&existing, 0, 0, 0, 65536);
    for (int i = 0; i < kMaxStreams; ++i) {
        VBUFFER fresh{};
        VBUFFER* lpTarget = bExisting ? &existing : &fresh;
        if (!ReadBuffer(lpTarget, fp)) {
            FreeBuffer(&fresh);
            break;
        }
        WalkAll(lpTarget, nHeadWord);
        FreeBuffer(&fresh);
    }
    FreeBuffer(&existing);
    std::fclose(fp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_bReady = [] {
        DebugOutputSetSink(&DiscardDebugOutput, nullptr);
        return CreateWorkBuffers() == 1;
    }();
    if (!s_bReady || size == 0) return 0;
    ReadAll(data, size, false);
    ReadAll(data, size, true);
    return 0;
}
