// Writes a game file for the fuzz targets: every block of the read order, stored unpacked, those
// given here with their items and the rest empty; the header's block directory points at them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gamedata/gamefile.h"

namespace fuzzfile {

using Bytes = std::vector<uint8_t>;

struct Block {
    uint32_t count = 0;
    uint32_t itemSize = 0;
    Bytes bytes;
};

inline void Put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    std::memcpy(b.data() + at, &v, 4);
}

// String items of the given sizes (at least 8 bytes each), their size word first.
inline Block StringItems(const std::vector<Bytes>& items) {
    Block b;
    for (Bytes item : items) {
        while (item.size() < 8 || item.size() % 4) item.push_back(0);
        Put32(item, 0, static_cast<uint32_t>(item.size()));
        b.bytes.insert(b.bytes.end(), item.begin(), item.end());
    }
    b.count = static_cast<uint32_t>(items.size());
    return b;
}

inline Block Records(uint32_t itemSize, const Bytes& bytes) {
    Block b;
    b.itemSize = itemSize;
    b.count = itemSize ? static_cast<uint32_t>(bytes.size() / itemSize) : 0;
    b.bytes.assign(bytes.begin(), bytes.begin() + static_cast<long>(static_cast<size_t>(b.count) * itemSize));
    return b;
}

// Event records 0..n-1 with an empty command stream.
inline Block Events(uint32_t n) {
    std::vector<Bytes> items;
    for (uint32_t e = 0; e < n; ++e) {
        Bytes r(24, 0);
        Put32(r, 4, 20);
        Put32(r, 12, e);
        Put32(r, 20, 0x00041000);  // the end command
        items.push_back(r);
    }
    return StringItems(items);
}

inline bool Write(const std::string& path, const std::map<uint32_t, Block>& blocks) {
    Bytes file(sizeof(GAMEFILEHEADER), 0);
    std::memcpy(file.data(), "MIVRA2 GAMEFILE ", 16);
    for (const GAMEBLOCKINFO& info : g_GameBlockReadOrder) {
        Put32(file, 64 + 4 * info.dwNumber, static_cast<uint32_t>(file.size()));
        const auto it = blocks.find(info.dwNumber);
        const Block empty;
        const Block& b = it == blocks.end() ? empty : it->second;
        Bytes s(16, 0);
        Put32(s, 0, static_cast<uint32_t>(b.bytes.size()));
        Put32(s, 4, b.count);
        Put32(s, 8, b.itemSize);
        if (!b.bytes.empty()) {
            Put32(s, 16, static_cast<uint32_t>(b.bytes.size() + 4));
            Put32(s, 20, 0x80000000u | static_cast<uint32_t>(b.bytes.size()));
            s.insert(s.end(), b.bytes.begin(), b.bytes.end());
        }
        file.insert(file.end(), s.begin(), s.end());
    }
    Put32(file, 64 + 4 * 127, static_cast<uint32_t>(file.size()));
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (fp == nullptr) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), fp) == file.size();
    std::fclose(fp);
    return ok;
}

}  // namespace fuzzfile
