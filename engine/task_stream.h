// Walking the command records of an event. Every step stays inside the event record (its size word
// at byte 0 bounds it); a broken record is a broken game file (error 161).
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr uint32_t EVENT_SCRIPT_OFFSET = 20;
inline constexpr uint32_t EVENT_RECORD_MIN = 24;  // header and one end command

inline uint16_t LoadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }

// The code of a record (flag bits 14-15 cleared).
inline uint16_t CommandCode(const uint8_t* p) { return LoadU16(p) & 0x3FFF; }
inline bool IsBranchWord(uint16_t wCode) { return (wCode & 0x2000) != 0; }
inline bool IsBranchBegin(uint16_t wCode) { return IsBranchWord(wCode) && (wCode & 0xC0) == 0x00; }
inline bool IsBranchArm(uint16_t wCode) { return IsBranchWord(wCode) && (wCode & 0xC0) == 0x40; }
inline bool IsBranchEnd(uint16_t wCode) { return IsBranchWord(wCode) && (wCode & 0xC0) == 0xC0; }

// Error 161 for the events block, or with the given detail.
void ReportBrokenEvent(const char* lpDetail = nullptr);

// The end of an event record (record + its size word); NULL (error 161) for a record too small to
// hold a header and a command.
const uint8_t* EventRecordEnd(const uint8_t* lpEvent);

// The size of the record at p within [.., lpEnd): 0 (error 161) when the header does not fit, the
// size is below 4 or the record reaches past the end.
uint32_t CheckedRecordSize(const uint8_t* p, const uint8_t* lpEnd);

// 1 when the record is at least as long as the command table says for its code (unknown codes
// pass); else error 161 and 0.
int CheckRecordTableSize(const uint8_t* p);

// A position in an event's command stream.
struct CMDCURSOR {
    uint32_t dwIndex;
    const uint8_t* lpCommand;
    const uint8_t* lpEnd;  // end of the event record
};

// Steps to the next record. Returns 1, or 0 (cursor unchanged, error 161) for a broken record.
int NextCommand(CMDCURSOR* c);
