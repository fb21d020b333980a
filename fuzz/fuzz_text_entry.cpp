// Typed text into the string input or the profile's name fields: a mode, a maximum, a start text,
// then bytes (Backspace, line feed, Enter among them) or UTF-8 taken through the conversion the
// window uses. The text must stay inside its buffer, terminated, with the caret at its end and the
// record's other bytes untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text_encoding.h"
#include "presentation/action.h"
#include "presentation/input_screens.h"
#include "presentation/text_entry.h"

namespace {

// Plays one input into a newly created action record and aborts on the first broken rule. Five
// header bytes choose the set-up, a start text goes straight into the record, and the rest is
// typed through OnInputChar until it runs out or g_byInputMode becomes 0. CheckField tests the
// active field after each step; the canary bytes and final lengths are read from the record at the
// end.
void Check(bool ok) {
    if (!ok) abort();
}

constexpr uint8_t kCanary = 0xA5;

// One character's UTF-8 bytes at p (1-4), a stray byte alone.
size_t Utf8Length(const uint8_t* p, size_t n) {
    // The first byte alone decides the length, cut to what is left: 0xE4 with two bytes remaining
    // gives 2, not 3. With n at least 1 the result is never 0, so the typing loop moves on.
    size_t len = 1;
    if (p[0] >= 0xF0) len = 4;
    else if (p[0] >= 0xE0) len = 3;
    else if (p[0] >= 0xC0) len = 2;
    return len <= n ? len : n;
}

void CheckField() {
    int32_t limit = 0;
    const char* field = GetInputField(g_byInputMode, &limit);
    if (!field) return;
    const size_t cap = g_byInputMode == 1 ? STRINPUT_BUFFER : PROFILE_TEXT_BUFFER;
    // The terminator is looked for within the buffer first, so that strlen below cannot run past a
    // field that lost it.
    const void* end = std::memchr(field, 0, cap);
    Check(end != nullptr);
    Check(g_nInputCaret == static_cast<int32_t>(std::strlen(field)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static bool ready = false;
    if (!ready) {
        if (CreateActionPool() != 1) return 0;
        ready = true;
    }
    InitActionList();
    ResetTextEntryForTest();
    const uint8_t mode = static_cast<uint8_t>(1 + data[0] % 4);
    // Little-endian and signed, so maximums below zero are tried too: FF FF gives -1.
    const int32_t max = static_cast<int16_t>(data[1] | data[2] << 8);
    const size_t startLen = data[3];
    const bool utf8 = (data[4] & 1) != 0;
    size_t i = 5;
    std::string start(reinterpret_cast<const char*>(data + i), std::min(startLen, size - i));
    i += start.size();
    // Cut at the first zero byte, though i has already passed the whole piece, so what follows the
    // zero is not typed either.
    start = start.substr(0, std::strlen(start.c_str()));
    ACTION* a = nullptr;
    if (mode == 1) {
        auto* s = reinterpret_cast<ACTSTRINPUT*>(CreateAction(ACTST_STRINPUT));
        s->nMax = max;
        s->nTask = -1;
        std::memcpy(s->szText, start.data(), std::min(start.size(), size_t{STRINPUT_BUFFER - 1}));
        std::memset(s->abyRest, kCanary, sizeof s->abyRest);
        a = reinterpret_cast<ACTION*>(s);
    } else {
        auto* p = reinterpret_cast<ACTPROFILEINPUT*>(CreateAction(ACTST_PROFILEINPUT));
        p->dwFields = PROFILE_FIELD_A | PROFILE_FIELD_B | PROFILE_FIELD_C;
        for (PROFILEFIELD& f : p->fields) {
            f.nMax = max;
            std::memcpy(f.szValue, start.data(), std::min(start.size(), size_t{PROFILE_TEXT_LIMIT}));
            std::memset(f.szLabel, kCanary, sizeof f.szLabel);
        }
        p->byFirstMode = 2;
        p->abyFollow[0] = 3;
        p->abyFollow[1] = 4;
        p->byTextFields = 1;
        a = reinterpret_cast<ACTION*>(p);
    }
    g_byInputMode = mode;
    SetInputCaretToEnd();
    CheckField();
    while (i < size && g_byInputMode != 0) {
        if (!utf8) {
            OnInputChar(data[i++]);
        } else {
            const size_t n = Utf8Length(data + i, size - i);
            std::string bytes;
            // The CP936 bytes of a character arrive one by one and the field is checked after the
            // last; raw input is checked between the halves too. What does not convert is dropped.
            if (Utf8ToCp936Exact(std::string_view(reinterpret_cast<const char*>(data + i), n), &bytes))
                for (unsigned char b : bytes) OnInputChar(b);
            i += n;
        }
        CheckField();
    }
    if (mode == 1) {
        const auto* s = reinterpret_cast<const ACTSTRINPUT*>(a);
        for (uint8_t b : s->abyRest) Check(b == kCanary);
        // The start text is cut only to the buffer and may exceed STRINPUT_LIMIT, so the limit is
        // required only of text that grew.
        if (std::strlen(s->szText) > start.size()) Check(std::strlen(s->szText) <= static_cast<size_t>(STRINPUT_LIMIT));
    } else {
        const auto* p = reinterpret_cast<const ACTPROFILEINPUT*>(a);
        for (const PROFILEFIELD& f : p->fields) {
            for (uint8_t b : f.szLabel) Check(b == kCanary);
            Check(std::memchr(f.szValue, 0, sizeof f.szValue) != nullptr);
            Check(std::strlen(f.szValue) <= static_cast<size_t>(PROFILE_TEXT_LIMIT));
        }
    }
    return 0;
}
