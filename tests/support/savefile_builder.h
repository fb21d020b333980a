// Writes save files for tests from the stored layout: the 1364-byte header with its directory,
// then one stored buffer per block in the writer's order. Like the game-file builder it keeps its
// own offsets and frames the streams by hand around the project's codec, sharing no header with
// the reader, and it decodes a file back into its parts for comparisons.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace savefile {

using Bytes = std::vector<uint8_t>;

// The 49 blocks in writing order (block 68 right after 67), with the buffer names.
struct BlockRow {
    uint32_t block;
    const char* name;
};
const std::vector<BlockRow>& BlockOrder();

struct Stream {
    uint32_t count = 0;
    uint32_t itemSize = 0;
    uint32_t fill = 0;
    Bytes bytes;
    // Stored description words other than the contents say (damage).
    std::optional<uint32_t> usedWord, countWord, itemSizeWord;
    std::optional<uint32_t> blockSizeWord;  // the LZH block's size word
    bool stored = false;                    // a stored block in place of a packed one
};
// A stream of fixed-size records.
Stream Records(uint32_t itemSize, const std::vector<Bytes>& records);

class Builder {
public:
    Builder();
    Builder& Title(const Bytes& title32);       // all 32 bytes as given
    Builder& TitleText(const std::string& text);
    Builder& GameName(const std::string& name);  // zero-padded to 260
    Builder& SizeField(uint32_t v);
    Builder& Magic(const std::string& text16);
    Builder& Version(const std::string& text16);
    Builder& Block(uint32_t block, const Stream& s);
    // The block is not written and its entry is 0.
    Builder& DropBlock(uint32_t block);
    Builder& Entry(uint32_t entry, uint32_t value);  // after layout
    Builder& Patch(size_t offset, const Bytes& bytes);
    Builder& Truncate(size_t length);
    Builder& Append(const Bytes& bytes);

    const Stream* BlockStream(uint32_t block) const;
    Bytes Build() const;
    std::string WriteTo(const std::string& path) const;

private:
    Bytes m_title;
    std::string m_name;
    uint32_t m_size = 1364;
    std::string m_magic = "MIVRA2 SAVEFILE ";
    std::string m_version = "2001/08/31 Ver. ";
    std::map<uint32_t, Stream> m_streams;
    std::map<uint32_t, bool> m_dropped;
    std::vector<std::pair<uint32_t, uint32_t>> m_entries;
    std::vector<std::pair<size_t, Bytes>> m_patches;
    std::optional<size_t> m_truncate;
    Bytes m_append;
};

// The packed form of a stream as the writer makes it (description, size word, LZH block).
Bytes EncodeStream(const Stream& s);

// A save file taken apart: the header fields and each listed block's contents.
struct Decoded {
    uint32_t sizeField = 0;
    Bytes zero12, magic, version, title, name;
    std::vector<uint32_t> entries;  // 256
    std::map<uint32_t, Stream> blocks;
};
// false when the file is not whole (a stream cut or unpacking wrong).
bool Decode(const Bytes& file, Decoded* out);

Bytes ReadFileBytes(const std::string& path);

}  // namespace savefile
