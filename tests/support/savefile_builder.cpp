/*
 * Lays out a save file in memory from settings gathered beforehand, and takes such a file apart
 * again. Builder's setters only record values; Build writes the header, appends one encoded stream
 * per block in BlockOrder while filling the directory, and then applies the deliberate damage.
 * Decode walks the same order and unpacks each listed block. Both sides rest on the same offsets:
 * a directory of 256 words at 340, ending at 1364 where the first stream starts.
 */
#include "tests/support/savefile_builder.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/lzh.h"

namespace savefile {

namespace {

// Little-endian. Grows the buffer with zeros when the word lies past its end, which lets
// EncodeStream start from an empty one.
void Put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Does no bounds check; Decode compares the file size before each read.
uint32_t Get32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Cuts the text at size or pads it with zeros. It does not grow the buffer, so the field must
// already exist.
void PutText(Bytes& b, size_t at, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) b[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

const std::vector<BlockRow>& BlockOrder() {
    // Built once on the first call, so the returned reference stays valid. The row order fixes
    // where each stream lands in the file.
    static const std::vector<BlockRow> order = [] {
        std::vector<BlockRow> r = {{16, "g_VarData"},        {17, "g_VarMemo"},        {18, "g_PlayerData"},
                                   {19, "g_PlayerMemo"},     {20, "g_CharData"},       {21, "g_CharMemo"},
                                   {32, "g_PlayData"},       {33, "g_EventDoneFlags"}, {34, "g_EventRuntime"},
                                   {35, "g_Appointments"},   {36, "g_SoundOrderSave"}};
        for (uint32_t b = 48; b <= 68; ++b) r.push_back({b, "g_GenEventBuffers"});
        r.push_back({80, "g_MainTaskBuffer"});
        r.push_back({81, "g_AsyncTaskBuffer"});
        r.push_back({82, "g_ScrnStateBuffer"});
        r.push_back({112, "g_ActionSave"});
        r.push_back({128, "g_BacklogPos"});
        r.push_back({129, "g_Backlog"});
        for (uint32_t b = 144; b <= 153; ++b) r.push_back({b, "g_TextSlotPages"});
        r.push_back({160, "g_ChrStatus"});
        return r;
    }();
    return order;
}

// Each record is cut or zero-padded to itemSize: records of 3 and 6 bytes with itemSize 4 give a
// count of 2 and 8 bytes.
Stream Records(uint32_t itemSize, const std::vector<Bytes>& records) {
    Stream s;
    s.itemSize = itemSize;
    s.count = static_cast<uint32_t>(records.size());
    for (const Bytes& r : records) {
        Bytes item = r;
        item.resize(itemSize);
        s.bytes.insert(s.bytes.end(), item.begin(), item.end());
    }
    return s;
}

Bytes EncodeStream(const Stream& s) {
    Bytes out;
    const uint32_t used = static_cast<uint32_t>(s.bytes.size());
    // The override words change only what the description says; the bytes that follow are still
    // laid out from the real contents.
    Put32(out, 0, s.usedWord.value_or(used));
    Put32(out, 4, s.countWord.value_or(s.count));
    Put32(out, 8, s.itemSizeWord.value_or(s.itemSize));
    Put32(out, 12, s.fill);
    // An empty stream is its 16-byte description alone, without a size word, and Decode relies on
    // that. A forced block size still writes the word.
    if (used == 0 && !s.blockSizeWord) return out;
    Bytes block;
    if (s.stored) {
        // A stored block is a word with the top bit set and the length below it, followed by the
        // raw bytes.
        Put32(block, 0, 0x80000000u | used);
        block.insert(block.end(), s.bytes.begin(), s.bytes.end());
    } else {
        block.resize(used + 4);
        // Trims the buffer to the length the encoder returns.
        block.resize(LzhEncodeBlock(s.bytes.data(), block.data(), used));
    }
    Put32(out, 16, s.blockSizeWord.value_or(static_cast<uint32_t>(block.size())));
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

Builder::Builder() : m_title(32, 0) {}

// Keeps the title at exactly 32 bytes, because Build copies that many without looking at the
// length.
Builder& Builder::Title(const Bytes& title32) {
    m_title = title32;
    m_title.resize(32);
    return *this;
}
Builder& Builder::TitleText(const std::string& text) {
    Bytes t(32, 0);
    for (size_t i = 0; i < text.size() && i < 32; ++i) t[i] = static_cast<uint8_t>(text[i]);
    return Title(t);
}
Builder& Builder::GameName(const std::string& name) {
    m_name = name;
    return *this;
}
Builder& Builder::SizeField(uint32_t v) {
    m_size = v;
    return *this;
}
Builder& Builder::Magic(const std::string& text16) {
    m_magic = text16;
    return *this;
}
Builder& Builder::Version(const std::string& text16) {
    m_version = text16;
    return *this;
}
// Of Block and DropBlock for the same number, the later call wins. A number that is not in
// BlockOrder is kept but never written.
Builder& Builder::Block(uint32_t block, const Stream& s) {
    m_streams[block] = s;
    m_dropped.erase(block);
    return *this;
}
// Leaves the recorded stream in place, so BlockStream still returns it.
Builder& Builder::DropBlock(uint32_t block) {
    m_dropped[block] = true;
    return *this;
}
// Entries are applied in call order, so the last value for an entry stands. Numbers 0 to 255 lie
// inside the directory.
Builder& Builder::Entry(uint32_t entry, uint32_t value) {
    m_entries.emplace_back(entry, value);
    return *this;
}
Builder& Builder::Patch(size_t offset, const Bytes& bytes) {
    m_patches.emplace_back(offset, bytes);
    return *this;
}
Builder& Builder::Truncate(size_t length) {
    m_truncate = length;
    return *this;
}
// A second call replaces the first, whereas patches add up.
Builder& Builder::Append(const Bytes& bytes) {
    m_append = bytes;
    return *this;
}

// Null when no stream was set for the block. The pointer leads into the map, and a later Block
// call for the same number changes what it shows.
const Stream* Builder::BlockStream(uint32_t block) const {
    auto it = m_streams.find(block);
    return it == m_streams.end() ? nullptr : &it->second;
}

Bytes Builder::Build() const {
    Bytes file(1364, 0);
    Put32(file, 0, m_size);
    PutText(file, 16, m_magic, 16);
    PutText(file, 32, m_version, 16);
    std::memcpy(file.data() + 48, m_title.data(), 32);
    PutText(file, 80, m_name, 260);
    for (const BlockRow& row : BlockOrder()) {
        if (m_dropped.count(row.block)) continue;
        // The size before the append is the stream's offset, so this must come before the insert.
        // The first block written, 16, gets 1364.
        Put32(file, 340 + 4 * row.block, static_cast<uint32_t>(file.size()));
        // A block that was never set is still written as an empty stream of 16 bytes; only a
        // dropped one keeps entry 0.
        auto it = m_streams.find(row.block);
        const Bytes s = EncodeStream(it == m_streams.end() ? Stream{} : it->second);
        file.insert(file.end(), s.begin(), s.end());
    }
    // Entry 127 holds the end of the last stream. With all 49 blocks empty that is 1364 + 49 * 16
    // = 2148.
    Put32(file, 340 + 4 * 127, static_cast<uint32_t>(file.size()));
    // The damage goes in this order: entries over the finished directory, patches over those,
    // appended bytes after the end, and the cut last, so it can remove any of them.
    for (const auto& [entry, value] : m_entries) Put32(file, 340 + 4 * entry, value);
    for (const auto& [offset, bytes] : m_patches) {
        if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
        std::memcpy(file.data() + offset, bytes.data(), bytes.size());
    }
    file.insert(file.end(), m_append.begin(), m_append.end());
    if (m_truncate && *m_truncate < file.size()) file.resize(*m_truncate);
    return file;
}

std::string Builder::WriteTo(const std::string& path) const {
    const Bytes b = Build();
    // Binary mode keeps bytes of value 10 from being widened to line ends on Windows. The stream
    // closes on return, so the caller can open the path at once.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
}

// Expects a fresh Decoded, since blocks are added to its map. After false it holds whatever was
// read up to that point.
bool Decode(const Bytes& file, Decoded* out) {
    if (file.size() < 1364) return false;
    out->sizeField = Get32(file, 0);
    out->zero12.assign(file.begin() + 4, file.begin() + 16);
    out->magic.assign(file.begin() + 16, file.begin() + 32);
    out->version.assign(file.begin() + 32, file.begin() + 48);
    out->title.assign(file.begin() + 48, file.begin() + 80);
    out->name.assign(file.begin() + 80, file.begin() + 340);
    out->entries.resize(256);
    for (uint32_t i = 0; i < 256; ++i) out->entries[i] = Get32(file, 340 + 4 * i);
    for (const BlockRow& row : BlockOrder()) {
        const uint32_t at = out->entries[row.block];
        if (at == 0) continue;
        if (at + 16 > file.size()) return false;
        Stream s;
        const uint32_t used = Get32(file, at);
        s.count = Get32(file, at + 4);
        s.itemSize = Get32(file, at + 8);
        s.fill = Get32(file, at + 12);
        if (used != 0) {
            if (at + 20 > file.size()) return false;
            const uint32_t size = Get32(file, at + 16);
            // The sum is made in 64 bits, so a huge size word cannot wrap round and pass the test.
            if (uint64_t{at} + 20 + size > file.size()) return false;
            s.bytes.resize(used);
            // The block must unpack to exactly the length in the description; a shorter result
            // counts as damage.
            if (LzhDecodeBlock(file.data() + at + 20, size, s.bytes.data(), used) != used) return false;
        }
        out->blocks[row.block] = s;
    }
    return true;
}

// A file that cannot be opened gives an empty buffer, which Decode then rejects as shorter than
// the header.
Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace savefile
