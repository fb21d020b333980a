/*
 * Walks RIFF chunks over a file descriptor or a block of memory behind one handle. The handle
 * keeps its own position, which reading, seeking, descending and ascending all share. A caller
 * descends into a chunk, reads its data, then ascends with the same chunk record to reach the next
 * one.
 */
#include "platform/riff_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/host_path.h"

// Either fd is valid and lpMemory null, or fd is -1 and lpMemory is borrowed from the caller;
// RiffClose does not free that memory. qwPos never exceeds qwSize.
struct RIFFFILE {
    int fd;
    const uint8_t* lpMemory;
    uint64_t qwSize;
    uint64_t qwPos;
};

RIFFFILE* RiffOpenFile(const char* lpszPath) {
    if (!lpszPath) return nullptr;
    MAPPEDPATH m;
    if (!MapInternalPath(lpszPath, MAPUSE_READ, O_RDONLY, &m)) return nullptr;
    // Chunk offsets are 32-bit.
    if (m.qwSize > 0xFFFFFFFFu) {
        ::close(m.fd);
        return nullptr;
    }
    RIFFFILE* f = new (std::nothrow) RIFFFILE{m.fd, nullptr, m.qwSize, 0};
    if (!f) ::close(m.fd);
    return f;
}

RIFFFILE* RiffOpenMemory(const void* lpData, size_t size) {
    return new (std::nothrow) RIFFFILE{-1, static_cast<const uint8_t*>(lpData), size, 0};
}

void RiffClose(RIFFFILE* lpFile) {
    if (!lpFile) return;
    if (lpFile->fd >= 0) ::close(lpFile->fd);
    delete lpFile;
}

size_t RiffRead(RIFFFILE* f, void* lpBuffer, size_t n) {
    if (!f || !lpBuffer || f->qwPos >= f->qwSize) return 0;
    // Comparing with the remainder, not with a sum, cannot overflow for a huge n.
    if (n > f->qwSize - f->qwPos) n = static_cast<size_t>(f->qwSize - f->qwPos);
    if (f->lpMemory) {
        std::memcpy(lpBuffer, f->lpMemory + f->qwPos, n);
        f->qwPos += n;
        return n;
    }
    size_t done = 0;
    while (done < n) {
        // Reads at an explicit offset, so the descriptor's own position does not matter. Short
        // reads are continued, and an error or early end returns what was read so far.
        const ssize_t r = ::pread(f->fd, static_cast<uint8_t*>(lpBuffer) + done, n - done,
                                  static_cast<off_t>(f->qwPos + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    f->qwPos += done;
    return done;
}

int RiffSeek(RIFFFILE* f, uint64_t qwOffset) {
    if (!f || qwOffset > f->qwSize) return 0;
    f->qwPos = qwOffset;
    return 1;
}

uint64_t RiffTell(const RIFFFILE* f) { return f ? f->qwPos : 0; }
uint64_t RiffSize(const RIFFFILE* f) { return f ? f->qwSize : 0; }

namespace {

uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

const uint32_t kRiff = MakeFourCC('R', 'I', 'F', 'F');
const uint32_t kList = MakeFourCC('L', 'I', 'S', 'T');

// Reads the chunk header at the position; 0 when it does not fit before qwEnd.
int ReadChunkHeader(RIFFFILE* f, MMCKINFO* ck, uint64_t qwEnd) {
    const uint64_t qwStart = f->qwPos;
    if (qwStart + 8 > qwEnd) return 0;
    uint8_t h[12];
    if (RiffRead(f, h, 8) != 8) return 0;
    ck->ckid = ReadU32(h);
    ck->cksize = ReadU32(h + 4);
    ck->fccType = 0;
    ck->dwFlags = 0;
    ck->dwDataOffset = static_cast<uint32_t>(qwStart + 8);
    if (ck->ckid == kRiff || ck->ckid == kList) {
        if (ck->cksize < 4 || qwStart + 12 > qwEnd || RiffRead(f, h + 8, 4) != 4) return 0;
        ck->fccType = ReadU32(h + 8);
    }
    return 1;
}

}  // namespace

uint32_t RiffDescend(RIFFFILE* f, MMCKINFO* lpck, const MMCKINFO* lpParent, int nHow) {
    if (!f || !lpck) return MMIOERR_CHUNKNOTFOUND;
    uint64_t qwEnd = f->qwSize;
    if (lpParent) {
        const uint64_t qwParentEnd = static_cast<uint64_t>(lpParent->dwDataOffset) + lpParent->cksize;
        if (qwParentEnd < qwEnd) qwEnd = qwParentEnd;
    }
    // Saved first, because lpck is overwritten by the match. The search runs forward from the
    // current position, not from the start of the parent.
    const uint32_t dwWant = nHow == RIFF_DESCEND_FINDRIFF ? lpck->fccType : lpck->ckid;
    for (;;) {
        MMCKINFO ck{};
        const uint64_t qwStart = f->qwPos;
        if (!ReadChunkHeader(f, &ck, qwEnd)) {
            // On failure the position returns to the header that could not be read, not to where
            // the search began.
            RiffSeek(f, qwStart);
            return MMIOERR_CHUNKNOTFOUND;
        }
        int bMatch = 1;
        if (nHow == RIFF_DESCEND_FINDCHUNK) bMatch = ck.ckid == dwWant;
        else if (nHow == RIFF_DESCEND_FINDRIFF) bMatch = ck.ckid == kRiff && ck.fccType == dwWant;
        // The chunk sought is taken even when its data runs past the end (its reads stop there);
        // any other chunk must fit to be stepped over.
        if (bMatch) {
            *lpck = ck;
            return 0;
        }
        // Chunks are padded to even length: data at 20 with size 5 is followed by a header at 26.
        // The 64-bit sum keeps a size near 4 GB from wrapping round.
        const uint64_t qwNext = static_cast<uint64_t>(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1);
        if (static_cast<uint64_t>(ck.dwDataOffset) + ck.cksize > qwEnd || qwNext >= qwEnd || !RiffSeek(f, qwNext)) {
            RiffSeek(f, qwStart);
            return MMIOERR_CHUNKNOTFOUND;
        }
    }
}

uint32_t RiffAscend(RIFFFILE* f, const MMCKINFO* lpck) {
    if (!f || !lpck) return MMIOERR_CANNOTSEEK;
    uint64_t qwNext = static_cast<uint64_t>(lpck->dwDataOffset) + lpck->cksize + (lpck->cksize & 1);
    // Lets the last chunk be left even when its data or pad byte is cut off by the end of the
    // file.
    if (qwNext > f->qwSize) qwNext = f->qwSize;
    return RiffSeek(f, qwNext) ? 0 : MMIOERR_CANNOTSEEK;
}
