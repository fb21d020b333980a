/*
 * Writes engine commands field by field at fixed byte offsets, counted from the record's start,
 * where bytes 0 to 3 hold the code and size. Commands are strung together in a Seq, which becomes
 * either an event's plain command list or one of the sub-lists packed into a simple event's
 * settings. Probes placed between the commands leave a number that shows which of them ran and in
 * what order. The seed helpers repeat the generator's arithmetic so that tests can choose a draw
 * in advance.
 */
#include "tests/support/event_builder.h"

#include <algorithm>

namespace evb {

namespace {
Command Cmd(uint16_t code) {
    Command c;
    c.code = code;
    return c;
}
}  // namespace

Command Label(uint32_t id) { return Cmd(0x1062).U32(4, id); }
Command Comment() { return Cmd(0x1070); }
Command End() { return Cmd(0x1000); }

// The label is signed but stored as its 32-bit pattern, so -1 becomes 0xFFFFFFFF.
Command Jump(uint8_t mode, uint32_t event, int32_t label, uint8_t flags) {
    return Cmd(0x1060).U8(4, mode).U8(5, flags).U32(8, event).U32(20, static_cast<uint32_t>(label));
}

Command JumpByVariable(uint8_t mode, uint32_t variable, int32_t label) {
    Command c = Cmd(0x1060);
    // Flag 1 turns the bytes from 8 on into a variable reference in place of the event number: two
    // zero bytes, the variable at 12 and an unused index of 0xFFFFFFFF at 16. The label stays at
    // 20 in both forms.
    c.U8(4, mode).U8(5, 1).U8(8, 0).U8(9, 0).U32(12, variable).U32(16, 0xFFFFFFFFu);
    c.U32(20, static_cast<uint32_t>(label));
    return c;
}

Command KeyTrigger(int32_t label, uint16_t slot, uint16_t count) {
    return Cmd(0x1F30).U32(4, static_cast<uint32_t>(label)).U16(8, slot).U16(10, count);
}

Command RunParallel(int32_t slot, uint32_t event) {
    return Cmd(0x1F00).U32(4, event).U32(8, static_cast<uint32_t>(slot));
}

Command StopParallel(int32_t slot) { return Cmd(0x1F01).U32(4, static_cast<uint32_t>(slot)); }

Command ScreenTransition(uint16_t word, uint16_t frames, uint32_t colour, uint16_t direction) {
    return Cmd(0x1720).U32(4, colour).U16(8, word).U16(10, direction).U16(14, frames);
}
Command PrepareSceneChange(uint16_t word, uint16_t frames, uint16_t direction) {
    return Cmd(0x1730).U16(8, word).U16(10, direction).U16(14, frames);
}
Command ExecuteSceneChange() { return Cmd(0x1731); }
Command ViewArea(uint16_t frames, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    return Cmd(0x1740)
        .U16(4, frames)
        .U16(8, static_cast<uint16_t>(left))
        .U16(10, static_cast<uint16_t>(top))
        .U16(12, static_cast<uint16_t>(right))
        .U16(14, static_cast<uint16_t>(bottom));
}
Command Wait(uint16_t frames, uint8_t skippable) { return Cmd(0x1010).U16(4, frames).U8(6, skippable); }
Command ScreenEffect(uint16_t code, uint16_t frames, uint32_t value) {
    return Cmd(0x1710).U16(4, code).U16(6, frames).U32(8, value);
}
Command ResetTimer(uint16_t timer) { return Cmd(0x1F10).U16(6, timer); }
Command TimerWait(uint16_t timer, uint32_t ms) { return Cmd(0x1F11).U16(6, timer).U32(8, ms); }

Command Raw(uint16_t code, uint16_t size) {
    Command c = Cmd(code);
    // Size 0 means no override, so a record with a stated size of 0 cannot be made here.
    if (size != 0) c.size = size;
    return c;
}

// Bytes 4 to 19 name the target variable, byte 20 is the operation, and the constant operand sits
// at 24 behind three zero bytes.
Command NumberOp(uint32_t variable, uint8_t op, int32_t value) {
    Command c = Cmd(0x1101);
    c.U8(4, 0).U8(5, 0).U32(8, variable).U32(12, 0xFFFFFFFFu).U32(16, 0xFFFFFFFFu);
    c.U8(20, op).U8(21, 0).U8(22, 0).U8(23, 0).U32(24, static_cast<uint32_t>(value));
    return c;
}

// Multiplies first, then adds: a trail of 12 with digit 3 goes to 120 and then 123. Digits should
// be 1 to 9, since a leading 0 leaves no trace. Nine probes always fit in 32 bits; a tenth may
// not.
std::vector<Command> Probe(int digit) {
    return {NumberOp(kTrailVar, 0x83, 10), NumberOp(kTrailVar, 0x81, digit)};
}

Command BranchBegin(uint16_t kind, uint16_t timeLimit) {
    Command c = Cmd(static_cast<uint16_t>(0x2000 | kind));
    // Only the choice branch stores the time limit; for other kinds the argument is ignored.
    if (kind == 0x1000) c.U16(4, timeLimit);
    return c;
}

Command BranchArm(uint16_t kind, uint8_t arm, const Condition& cond) {
    // The arm number shares the code word with the kind and is cut to 6 bits, so arms run from 0
    // to 63. Arm 3 of a switch is 0x2000 | 0x0100 | 0x40 | 3 = 0x2143.
    Command c = Cmd(static_cast<uint16_t>(0x2000 | kind | 0x40 | (arm & 0x3F)));
    gamefile::PutBytes(c.fields, 4, cond.Encode());
    return c;
}

Command ChoiceArm(uint8_t arm, uint32_t textId, const Condition& cond) {
    Command c = Cmd(static_cast<uint16_t>(0x2000 | 0x1000 | 0x40 | (arm & 0x3F)));
    c.U32(4, textId);
    // The text id takes bytes 4 to 7, so the condition starts at 8 here and not at 4 as in
    // BranchArm.
    gamefile::PutBytes(c.fields, 8, cond.Encode());
    return c;
}

Command ClickArm(uint8_t arm, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    Command c = Cmd(static_cast<uint16_t>(0x2000 | 0x1100 | 0x40 | (arm & 0x3F)));
    c.U16(4, static_cast<uint16_t>(left)).U16(6, static_cast<uint16_t>(top));
    c.U16(8, static_cast<uint16_t>(right)).U16(10, static_cast<uint16_t>(bottom));
    return c;
}

// The end word must use the same kind as its begin and arms; a choice ends with 0x30C0.
Command BranchEnd(uint16_t kind) { return Cmd(static_cast<uint16_t>(0x2000 | kind | 0xC0)); }

Condition Probability(int32_t bound) {
    Condition c;
    c.kind = 0x90;
    c.operandKind = 0;
    c.right.resize(12, 0);
    // The bound goes at byte 4 of the right operand, whereas NumberBelow puts its constant at byte
    // 0.
    gamefile::PutU32(c.right, 4, static_cast<uint32_t>(bound));
    return c;
}

Condition Never() {
    Condition c;
    c.kind = 0xFF;
    return c;
}

// A default-constructed condition is the one that holds, which is also why the arms and
// Appointment default to it.
Condition Always() { return Condition{}; }

Condition NumberBelow(uint32_t variable, int32_t value) {
    Condition c;
    c.kind = 0x23;
    c.operandKind = 0;
    c.right.resize(12, 0);
    gamefile::PutU32(c.right, 0, static_cast<uint32_t>(value));
    c.left = gamefile::Ref(0, 0, variable);
    return c;
}

Seq& Seq::operator<<(const Command& c) {
    commands.push_back(c);
    return *this;
}
Seq& Seq::operator<<(const std::vector<Command>& cs) {
    commands.insert(commands.end(), cs.begin(), cs.end());
    return *this;
}

gamefile::Event Plain(const Seq& s, const std::string& name) {
    gamefile::Event e;
    e.name = name;
    e.commands = s.commands;
    return e;
}

namespace {
// A stored sub-list: the commands and the 4-byte end record.
gamefile::Bytes SubListBytes(const Seq& s) {
    gamefile::Bytes out;
    std::vector<Command> cs = s.commands;
    cs.push_back(End());
    for (const Command& c : cs) {
        // An explicit size wins; otherwise it is looked up by the code without its top two bits.
        const uint16_t size = c.size.value_or(gamefile::CommandSize(c.code & 0x3FFF));
        gamefile::Bytes rec = c.fields;
        // The record is padded with zeros to the stated size, and to at least 4 bytes so that the
        // code and size written next have room.
        rec.resize(std::max<size_t>(rec.size(), std::max<uint16_t>(size, 4)));
        gamefile::PutU16(rec, 0, c.code);
        gamefile::PutU16(rec, 2, size);
        gamefile::PutBytes(out, out.size(), rec);
    }
    return out;
}
}  // namespace

// The fixed settings are 96 bytes long, and their last 24 hold three pairs of offset and length.
// The sub-lists follow directly after, in the order first, success, failure.
gamefile::Event Appointment(const Seq& first, const Seq& success, const Seq& failure, const Condition& condition) {
    // Offsets below are from the record's start; the settings begin at byte 20.
    gamefile::Bytes settings(116 - 20, 0);
    gamefile::PutU32(settings, 28 - 20, 0xFFFFFFFFu);  // no sound
    gamefile::PutBytes(settings, 44 - 20, condition.Encode());
    const Seq* lists[3] = {&first, &success, &failure};
    for (int i = 0; i < 3; ++i) {
        const gamefile::Bytes bytes = SubListBytes(*lists[i]);
        // The offset is the settings' length before the list is appended, so it counts from the
        // settings' start and not the record's. The first list is at 96; if it is empty, its
        // 4-byte end record puts the second at 100.
        gamefile::PutU32(settings, 92 - 20 + 8 * i, static_cast<uint32_t>(settings.size()));
        gamefile::PutU32(settings, 96 - 20 + 8 * i, static_cast<uint32_t>(bytes.size()));
        gamefile::PutBytes(settings, settings.size(), bytes);
    }
    gamefile::Event e;
    e.simpleKind = 0x1001;
    e.simpleSettings = settings;
    return e;
}

// Tries seeds upward from 0 and returns the lowest match. The percent must be 0 to 99, because
// nothing else ends the loop. Seed 0 draws 38, which is 0 percent; the first seed for 1 percent is
// 89, drawing 329.
uint32_t SeedForPercent(int32_t percent) {
    for (uint32_t seed = 0;; ++seed) {
        const uint32_t state = seed * 214013u + 2531011u;
        if (static_cast<int32_t>((state >> 16) & 0x7FFF) * 100 / 32768 == percent) return seed;
    }
}

int32_t SecondDraw(uint32_t seed) {
    // Steps the state twice, with unsigned arithmetic wrapping at 32 bits. Seed 0 draws 38 and
    // then 7719.
    const uint32_t state = (seed * 214013u + 2531011u) * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

gamefile::Builder TrailGame() {
    gamefile::Builder b;
    b.Sys().startDate = gamefile::Date(2001, 4, 1);
    b.Sys().startTime = gamefile::Time(8, 0);
    b.Sys().endDate = gamefile::Date(2002, 3, 31);
    b.Sys().endTime = gamefile::Time(18, 0);
    // Both variables span the full 32-bit range, so no trail or counter value falls outside the
    // declared limits.
    b.Variable(kTrailVar, gamefile::NumberParam(INT32_MIN, INT32_MAX, 0));
    b.Variable(kCounterVar, gamefile::NumberParam(INT32_MIN, INT32_MAX, 0));
    return b;
}

}  // namespace evb
