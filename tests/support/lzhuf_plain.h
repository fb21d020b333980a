// A plain decoder of packed blocks, written straight from the 1988 LZHUF algorithm with the block
// format's constants (ring 4096, longest match 64, threshold 2, 318 symbols, 635 nodes, rebuild at
// 0x8000) and a byte-at-a-time run stage. It is the yardstick of the codec's speed and a second
// opinion on its output; it shares nothing with foundation/lzh*.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Unpacks one block in two stages that run together. DecodeChar and DecodePosition turn bits into
// literals and ring copies by means of a Huffman tree that adapts after each symbol, and Sink
// expands runs in the bytes they yield before Write stores them. The ring holds the bytes as they
// were before run expansion, so copy distances count those and not output bytes. Decode resets the
// bit buffer, tree, tables, ring and run state first, so one object can decode block after block.
class LzhufPlainDecoder {
public:
    // Unpacks a packed block (header bit 31 clear) of blockSize bytes. Bits past the block read as
    // zero. Returns false for a stored block or a block below 4 bytes.
    bool Decode(const uint8_t* block, uint32_t blockSize, std::vector<uint8_t>* out) {
        if (blockSize < 4) return false;
        uint32_t length = block[0] | block[1] << 8 | block[2] << 16 | uint32_t(block[3]) << 24;
        if (length & 0x80000000u) return false;
        out->assign(length, 0);
        in_ = block + 4;
        inSize_ = blockSize - 4;
        inPos_ = 0;
        getbuf_ = 0;
        getlen_ = 0;
        StartHuff();
        MakeTables();
        // The first copies may reach back before any decoded byte, so the ring's starting contents
        // are part of the format: spaces up to 4031, where writing begins at 4032.
        for (int i = 0; i < N - F; i++) text_[i] = ' ';
        for (int i = N - F; i < N; i++) text_[i] = 0;
        int r = N - F;
        out_ = out->data();
        length_ = length;
        done_ = 0;
        held_ = -1;
        inLength_ = false;
        // A held literal is certain to be written, so it counts towards the length. Inside a run
        // it does not count, because the run's size is still being read.
        while (done_ + (held_ >= 0 && !inLength_ ? 1 : 0) < length) {
            int c = DecodeChar();
            if (c < 256) {
                Sink(uint8_t(c));
                text_[r++] = uint8_t(c);
                r &= N - 1;
            } else {
                // Position 0 means the byte just written: with r at 4032 it gives 4031. The mask
                // wraps a negative result to the ring's end.
                int i = (r - DecodePosition() - 1) & (N - 1);
                // Symbols 256 to 317 stand for copies of 3 to 64 bytes.
                int j = c - 255 + THRESHOLD;
                for (int k = 0; k < j; k++) {
                    // Reading and writing one byte at a time lets a copy overlap its own output,
                    // so position 0 repeats the last byte j times.
                    uint8_t b = text_[(i + k) & (N - 1)];
                    Sink(b);
                    text_[r++] = b;
                    r &= N - 1;
                }
            }
        }
        // A last single byte has had no successor to push it out of Sink, so it is written here.
        if (held_ >= 0 && !inLength_ && done_ < length) out_[done_++] = uint8_t(held_);
        return true;
    }

private:
    static constexpr int N = 4096, F = 64, THRESHOLD = 2;
    static constexpr int N_CHAR = 256 - THRESHOLD + F;
    static constexpr int T = N_CHAR * 2 - 1, R = T - 1;
    static constexpr unsigned MAX_FREQ = 0x8000;

    // The run stage: x, x, then the run's length in 7-bit groups, lowest first.
    void Write(uint8_t b, uint64_t n) {
        while (n-- > 0 && done_ < length_) out_[done_++] = b;
    }
    // Holds each byte back until the next one shows whether a run starts. The count is the whole
    // run, including the two equal bytes, neither of which has been written yet: 41 41 85 01 gives
    // 5 + (1 << 7) = 133 copies of 41. After a run nothing is held, so the next byte starts afresh
    // even if it has the same value.
    void Sink(uint8_t b) {
        if (inLength_) {
            // Nine groups fill 63 bits; later groups are read but dropped, since a larger shift
            // would overrun the 64-bit count.
            if (groups_ < 9) run_ |= uint64_t(b & 0x7F) << (7 * groups_);
            groups_++;
            if (b & 0x80) return;
            Write(uint8_t(held_), run_);
            held_ = -1;
            inLength_ = false;
        } else if (held_ < 0) {
            held_ = b;
        } else if (b == held_) {
            inLength_ = true;
            groups_ = 0;
            run_ = 0;
        } else {
            Write(uint8_t(held_), 1);
            held_ = b;
        }
    }

    int NextByte() { return inPos_ < inSize_ ? in_[inPos_++] : 0; }
    int GetBit() {
        // Unread bits sit at the top of the 16-bit buffer. Refilling at 8 or fewer leaves at least
        // 9, enough for either one bit or a whole byte.
        while (getlen_ <= 8) {
            getbuf_ |= uint16_t(NextByte() << (8 - getlen_));
            getlen_ += 8;
        }
        int i = getbuf_;
        getbuf_ = uint16_t(getbuf_ << 1);
        getlen_--;
        return (i & 0x8000) ? 1 : 0;
    }
    int GetByte() {
        while (getlen_ <= 8) {
            getbuf_ |= uint16_t(NextByte() << (8 - getlen_));
            getlen_ += 8;
        }
        int i = getbuf_;
        getbuf_ = uint16_t(getbuf_ << 8);
        getlen_ -= 8;
        return i >> 8;
    }

    // The published decoding tables of the upper 6 position bits.
    void MakeTables() {
        static const int counts[6] = {1, 3, 8, 12, 24, 16};  // codes of 3..8 bits
        int at = 0, code = 0;
        for (int len = 3; len <= 8; len++) {
            for (int n = 0; n < counts[len - 3]; n++, code++)
                for (int k = 0; k < (1 << (8 - len)); k++) {
                    // A code of len bits owns each byte value that begins with it, 1 << (8 - len)
                    // of them, so one lookup on 8 bits finds it. The counts fill the 256 entries
                    // exactly.
                    d_code_[at] = uint8_t(code);
                    d_len_[at] = uint8_t(len);
                    at++;
                }
        }
    }

    // Nodes are kept in rising order of frequency with siblings side by side, so son_ needs just
    // the left child. A son_ value of T or more marks a leaf and holds the symbol plus T.
    void StartHuff() {
        for (int i = 0; i < N_CHAR; i++) {
            freq_[i] = 1;
            son_[i] = i + T;
            prnt_[i + T] = i;
        }
        int i = 0, j = N_CHAR;
        while (j <= R) {
            freq_[j] = freq_[i] + freq_[i + 1];
            son_[j] = i;
            prnt_[i] = prnt_[i + 1] = j;
            i += 2;
            j++;
        }
        // This sentinel lies above any count the tree reaches, so Update's search past the root
        // stops here.
        freq_[T] = 0xFFFF;
        // Parent 0 marks the root and ends the climb in Update.
        prnt_[R] = 0;
    }

    // Halves the counts and rebuilds the tree in three passes: gather the leaves, insert each new
    // inner node in frequency order, then set the parents. Parents come last because the
    // insertions shift nodes.
    void Reconst() {
        int j = 0;
        for (int i = 0; i < T; i++) {
            if (son_[i] >= T) {
                // Rounding up keeps a count of 1 at 1, so no symbol falls to zero.
                freq_[j] = (freq_[i] + 1) / 2;
                son_[j] = son_[i];
                j++;
            }
        }
        for (int i = 0, j2 = N_CHAR; j2 < T; i += 2, j2++) {
            unsigned f = freq_[j2] = freq_[i] + freq_[i + 1];
            int k;
            for (k = j2 - 1; f < freq_[k]; k--) {
            }
            k++;
            std::memmove(&freq_[k + 1], &freq_[k], (j2 - k) * sizeof freq_[0]);
            freq_[k] = f;
            std::memmove(&son_[k + 1], &son_[k], (j2 - k) * sizeof son_[0]);
            son_[k] = i;
        }
        for (int i = 0; i < T; i++) {
            int k = son_[i];
            if (k >= T)
                prnt_[k] = i;
            else
                prnt_[k] = prnt_[k + 1] = i;
        }
    }

    // Adds one to the symbol's leaf and to each ancestor, swapping a node forward when its count
    // passes its neighbour's.
    void Update(int c) {
        if (freq_[R] == MAX_FREQ) Reconst();
        c = prnt_[c + T];
        do {
            unsigned k = ++freq_[c];
            int l = c + 1;
            if (k > freq_[l]) {
                // Finds the last node with a smaller count. In a fresh tree, raising leaf 0 to 2
                // passes the ones up to node 317 and stops at node 318, which already has 2.
                while (k > freq_[++l]) {
                }
                l--;
                freq_[c] = freq_[l];
                freq_[l] = k;
                int i = son_[c];
                prnt_[i] = l;
                // An inner node has two adjacent children, and both must learn the new parent; a
                // leaf has one entry.
                if (i < T) prnt_[i + 1] = l;
                int j = son_[l];
                son_[l] = i;
                prnt_[j] = c;
                if (j < T) prnt_[j + 1] = c;
                son_[c] = j;
                c = l;
            }
        } while ((c = prnt_[c]) != 0);
    }

    int DecodeChar() {
        int c = son_[R];
        while (c < T) {
            c += GetBit();
            c = son_[c];
        }
        c -= T;
        Update(c);
        return c;
    }

    int DecodePosition() {
        int i = GetByte();
        int c = d_code_[i] << 6;
        // The 8 bits read hold the code and 8 - len of the 6 low bits, so len - 2 more are needed.
        // Byte 0x25 has code 1 of 4 bits; two further bits 1, 0 give low bits 22 and position 64 +
        // 22 = 86.
        int j = d_len_[i] - 2;
        while (j--) i = (i << 1) + GetBit();
        return c | (i & 0x3F);
    }

    const uint8_t* in_ = nullptr;
    uint32_t inSize_ = 0, inPos_ = 0;
    uint16_t getbuf_ = 0;
    int getlen_ = 0;
    uint8_t text_[N];
    unsigned freq_[T + 1];
    int prnt_[T + N_CHAR];
    int son_[T];
    uint8_t d_code_[256], d_len_[256];
    uint8_t* out_ = nullptr;
    uint32_t length_ = 0, done_ = 0;
    int held_ = -1;
    bool inLength_ = false;
    int groups_ = 0;
    uint64_t run_ = 0;
};
