// Simple events: records that hold a few settings in place of a command stream. When one runs, the
// engine asks for the size of its stream, reserves a copy behind a 20-byte header and has the
// stream written there; the interpreter then runs it like any other event.
#pragma once

#include <cstdint>

// Simple-event kinds (the u16 at byte 8 of the event record).
enum : uint16_t {
    SIMPLEEVT_PLAIN = 0,
    SIMPLEEVT_TEST = 1,         // a character test scene with success and failure
    SIMPLEEVT_SYSTEM = 2,       // a one-step system action
    SIMPLEEVT_SCENES = 0x1000,  // a sequence of picture animations and scenes
    SIMPLEEVT_APPOINTMENT = 0x1001,
    SIMPLEEVT_CHOICE = 0x1002,
};

// Scratch variables of the expansions: a number (chosen character, loop counter), a date and a time.
inline constexpr uint32_t SIMPLEEVT_VAR_NUMBER = 1992;
inline constexpr uint32_t SIMPLEEVT_VAR_DATE = 3099;
inline constexpr uint32_t SIMPLEEVT_VAR_TIME = 3199;
inline constexpr uint32_t SIMPLEEVT_VAR_SYSTEM = 3480;

// The largest stream an expansion may need (the generated-event buffer's reservation).
inline constexpr uint32_t SIMPLEEVT_SIZE_MAX = 8u << 20;

// The built-in comment labels (a comment's text id with bit 31 set).
inline constexpr uint32_t SIMPLEEVT_LABEL_COUNT = 31;
inline constexpr uint32_t SIMPLEEVT_LABEL_FLAG = 0x80000000u;
// The text of built-in label n, "" for n outside 0-30.
const char* GetSimpleEventLabel(uint32_t dwLabel);

// 1 when the kind has an expansion (1, 2, 0x1000, 0x1001, 0x1002).
int IsSimpleEventKind(uint16_t wKind);

// The bytes the expansion of the record needs (0 for a plain event or a kind without expansion).
// The record's extent is its size word at byte 0, which the caller has checked against the item.
// Settings that reach past the record, counts beyond their room and a total above
// SIMPLEEVT_SIZE_MAX are error 161 (detail "GF_BLOCK_EVT_EVT") and give 0.
uint32_t GetSimpleEventSize(const uint8_t* lpEvent);

// Writes the command stream of the record's kind at lpOutput, never past dwOutputSize bytes; the
// stream ends with the end command. Returns the bytes written, or 0 (after error 161 for damaged
// settings) when nothing could be written. Kind 1 rewrites its +84 picture setting in the loaded
// record, as it always has.
uint32_t ExpandSimpleEvent(uint8_t* lpEvent, uint8_t* lpOutput, uint32_t dwEvent, uint32_t dwOutputSize);
