// Reads a fuzz input from the front, a piece at a time; bytes past its end read as zero, so every
// input, however short, drives a whole run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct FuzzInput {
    const uint8_t* data;
    size_t size, at = 0;
    std::vector<uint8_t> Take(size_t n) {
        std::vector<uint8_t> b(n, 0);
        const size_t k = std::min(n, size - std::min(at, size));
        if (k) std::memcpy(b.data(), data + at, k);
        at += k;
        return b;
    }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};
