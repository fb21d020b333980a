// Settings of the simple-event kinds for the tests, written at the offsets of their records.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gamedata/simple_event.h"
#include "tests/support/gamefile_builder.h"

namespace simple_settings {

using gamefile::Bytes;
using gamefile::Condition;
using gamefile::PutBytes;
using gamefile::PutU16;
using gamefile::PutU32;
using gamefile::Ref;

// All bits set, the same bits as -1 in a signed field; it marks an absent picture.
inline constexpr uint32_t kNone = 0xFFFFFFFFu;

// Settings of the kinds, written at their offsets from the start of the event record.
struct Record {
    // The whole record including its header, filled with zeros so that a field nobody sets reads
    // as 0.
    Bytes b;
    // Writes the header fields except the size word at offset 0, which stays 0 until Done.
    explicit Record(uint16_t kind, size_t size) : b(size, 0) {
        PutU32(b, 4, 20);
        PutU16(b, 8, kind);
        PutU32(b, 12, 7);
    }
    // The setters return the record itself, so calls can be chained. An offset equal to the
    // current length appends, which is how Conversation adds its sub-lists.
    Record& Put(size_t offset, const Bytes& v) {
        PutBytes(b, offset, v);
        return *this;
    }
    Record& U32(size_t offset, uint32_t v) {
        PutU32(b, offset, v);
        return *this;
    }
    Record& U16(size_t offset, uint16_t v) {
        PutU16(b, offset, v);
        return *this;
    }
    // The size word follows the bytes, unless one is given.
    Bytes Done(std::optional<uint32_t> size = std::nullopt) {
        // A given size is stored as it is, even when it disagrees with the real length, so a
        // record with a wrong size word can be made. The bytes are returned as a copy, which lets
        // the chain start from a temporary.
        PutU32(b, 0, size.value_or(static_cast<uint32_t>(b.size())));
        return b;
    }
};

// A 48-byte setting. The last argument fills the whole 16-bit word at offset 6, not a single byte.
inline Bytes Setting(uint32_t picture, uint16_t kind, uint16_t byte6 = 0) {
    Bytes s(48, 0);
    PutU32(s, 0, picture);
    PutU16(s, 4, kind);
    PutU16(s, 6, byte6);
    return s;
}
// A 16-byte sound order. Number -1 is stored as 0xFFFFFFFF, and bytes 8 and 9 get the same fixed
// values in every order.
inline Bytes Sound(int32_t number, uint16_t kind) {
    Bytes s(16, 0);
    PutU32(s, 0, static_cast<uint32_t>(number));
    PutU16(s, 4, kind);
    s[8] = 100;
    s[9] = 80;
    return s;
}
inline Bytes NoSetting() { return Setting(kNone, 0); }

// A layer of a scene step: its setting, then {position, kind} at start, middle and end.
inline Bytes Layer(uint32_t picture, uint16_t start, uint16_t startKind, uint16_t middle, uint16_t middleKind, uint16_t end,
            uint16_t endKind) {
    Bytes l = Setting(picture, 1);
    // Growing from 48 to 60 bytes makes room for exactly three pairs of 16-bit words.
    l.resize(60);
    PutU16(l, 48, start);
    PutU16(l, 50, startKind);
    PutU16(l, 52, middle);
    PutU16(l, 54, middleKind);
    PutU16(l, 56, end);
    PutU16(l, 58, endKind);
    return l;
}

// The first word tells the step kinds apart: 256 here, 512 in SceneStep. Both are 208 bytes long,
// so Scenes can place them at a fixed stride.
inline Bytes AnimationStep(uint32_t title, uint16_t frames, std::vector<uint32_t> pictures, uint16_t repeats, uint16_t kind = 2) {
    Bytes s(208, 0);
    PutU32(s, 0, 256);
    PutU32(s, 4, title);
    PutU16(s, 8, frames);
    PutU16(s, 14, static_cast<uint16_t>(pictures.size()));
    PutU16(s, 16, repeats);
    PutU16(s, 18, kind);
    // The list starts at 20 and 20 + 4 * 47 = 208, so 47 pictures fill the step. With more, the
    // count at offset 14 still gives the full number while the surplus pictures are left out.
    for (size_t j = 0; j < pictures.size() && j < 47; ++j) PutU32(s, 20 + 4 * j, pictures[j]);
    return s;
}

// The defaults describe a scene with a background and a character number but no layers.
struct Scene {
    uint8_t transition = 0;
    uint32_t background = 900;
    uint16_t backKind = 1;
    uint32_t character = 4;
    std::optional<Bytes> layers[3];  // layer 1 (character), 2 (slot 0), 3 (slot 1)
};
inline Bytes SceneStep(uint32_t title, uint16_t frames, const Scene& sc) {
    Bytes s(208, 0);
    PutU32(s, 0, 512);
    PutU32(s, 4, title);
    PutU16(s, 8, frames);
    s[14] = sc.transition;
    PutU32(s, 16, sc.background);
    PutU16(s, 20, sc.backKind);
    PutU32(s, 24, sc.character);
    // The layers do not lie in numeric order: layer 2 is at 28, layer 3 at 88 and layer 1 at 148.
    // Each takes 60 bytes, so the last one ends at 208.
    const size_t at[3] = {148, 28, 88};
    for (int n = 0; n < 3; ++n) PutBytes(s, at[n], sc.layers[n].value_or(Layer(kNone, 0, 0, 0, 0, 0, 0)));
    // An absent layer: picture -1 and kind 0.
    for (int n = 0; n < 3; ++n)
        if (!sc.layers[n]) PutU16(s, at[n] + 4, 0);
    // Layer always writes kind 1, so the loop above has to clear it again for the absent ones.
    return s;
}

inline Bytes Scenes(const std::vector<Bytes>& steps, std::optional<Bytes> music = std::nullopt) {
    // The steps follow 40 bytes of header, count and music. Two steps lie at 40 and 248, and the
    // record is 456 bytes long.
    Record r(SIMPLEEVT_SCENES, 40 + 208 * steps.size());
    r.U32(20, static_cast<uint32_t>(steps.size()));
    r.Put(24, music.value_or(Sound(-1, 0)));
    for (size_t i = 0; i < steps.size(); ++i) r.Put(40 + 208 * i, steps[i]);
    return r.Done();
}

inline Bytes SystemAction(uint32_t action, uint32_t argument) {
    // The temporary record lives until the end of the whole expression, so chaining on it is
    // valid.
    return Record(SIMPLEEVT_SYSTEM, 28).U32(20, action).U32(24, argument).Done();
}

struct TestScene {
    bool background = false, music = false, winSound = false, loseSound = false;
};
inline Bytes TestEvent(const TestScene& t) {
    // The blocks lie back to back: the success values fill 236 to 363, the failure values 428 to
    // 555, which gives the 556 bytes.
    Record r(SIMPLEEVT_TEST, 556);
    r.Put(20, t.background ? Setting(800, 1, 0x8000) : NoSetting());
    r.Put(68, t.music ? Sound(3, 2) : Sound(-1, 0));
    r.Put(84, Setting(810, 1, 0x8123));
    Condition c;
    c.kind = 0x20;
    c.right = Bytes{5, 0, 0, 0};
    c.left = Ref(0, 0, 1000);
    r.Put(132, c.Encode());
    r.Put(172, Setting(811, 1, 0x8123));
    // Without its flag, the success sound keeps number 5 but has kind 0, while the failure sound
    // below has kind 2 but number -1.
    r.Put(220, t.winSound ? Sound(4, 2) : Sound(5, 0));
    r.Put(364, Setting(812, 1, 0x0123));
    r.Put(412, t.loseSound ? Sound(-1, 4) : Sound(-1, 2));
    for (uint32_t i = 0; i < 32; ++i) {
        r.U32(236 + 4 * i, i + 1);
        // Unsigned subtraction wraps, so i = 0 stores 0xFFFFFFFF, which reads back as -1.
        r.U32(428 + 4 * i, 0u - (i + 1));
    }
    return r.Done();
}

// A stored sub-list: the commands and a 4-byte end record.
inline Bytes SubList(const std::vector<Bytes>& records) {
    // An empty list of commands still yields the end record, so the shortest sub-list is 4 bytes.
    Bytes b;
    for (const Bytes& r : records) PutBytes(b, b.size(), r);
    PutBytes(b, b.size(), Bytes{0x00, 0x10, 0x04, 0x00});
    return b;
}
// The size word at 2 must match the 36 bytes. TrailProbe and the broken sub-list test patch this
// record at offsets 20 and 2, so its layout must stay in step with them.
inline Bytes NumberAdd(uint32_t variable, int32_t value) {
    Bytes r(36, 0);
    PutU16(r, 0, 0x1101);
    PutU16(r, 2, 36);
    PutU32(r, 8, variable);
    PutU32(r, 12, kNone);
    r[20] = 0x81;
    PutU32(r, 24, static_cast<uint32_t>(value));
    return r;
}
inline Bytes CommentRecord(uint32_t text) {
    Bytes r(8, 0);
    PutU16(r, 0, 0x1070);
    PutU16(r, 2, 8);
    PutU32(r, 4, text);
    return r;
}

// Kinds 0x1001 and 0x1002 with three sub-lists stored behind the 116 bytes of settings.
inline Bytes Conversation(uint16_t kind, bool sound, const std::vector<Bytes>& subLists) {
    Record r(kind, 116);
    // An appointment has two numbers at 20 and 24 before its sound, which moves the sound to 28.
    const size_t soundAt = kind == SIMPLEEVT_APPOINTMENT ? 28 : 20;
    r.Put(soundAt, sound ? Sound(6, 2) : Sound(-1, 0));
    if (kind == SIMPLEEVT_APPOINTMENT) {
        r.U32(20, 3).U32(24, 11).U32(84, 12).U32(88, 13);
        // Must come after the sound is placed, because that writes bytes 28 to 43 and would set
        // this one back to 0.
        r.b[39] = 17;  // the hour, inside the unused bytes of the sound order
        Condition c;
        c.kind = 0x10;
        c.left = Ref(0, 0, 5);
        r.Put(44, c.Encode());
    } else {
        r.U32(76, 21).U32(80, 22).U32(84, 23).U32(88, 24);
    }
    for (size_t i = 0; i < 3; ++i) {
        // Missing sub-lists are replaced by empty ones, and those after the third are ignored. The
        // reference keeps the temporary alive for the rest of the pass.
        const Bytes& list = i < subLists.size() ? subLists[i] : SubList({});
        // The offset counts from the end of the 20-byte header, so the first list, at byte 116,
        // gets 96. It has to be taken before the list is appended, while the length still is the
        // start of the new list.
        r.U32(92 + 8 * i, static_cast<uint32_t>(r.b.size() - 20));
        r.U32(96 + 8 * i, static_cast<uint32_t>(list.size()));
        r.Put(r.b.size(), list);
    }
    return r.Done();
}

}  // namespace simple_settings
