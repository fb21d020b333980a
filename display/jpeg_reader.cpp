// The JPEG decoder object around a libjpeg decompressor. Library errors return by longjmp into
// JpegOpen, JpegDecode or JpegClose, so a damaged file never ends the process.
#include "display/jpeg_reader.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "display/picture_limits.h"
#include "foundation/file.h"
#include "platform/debug_output.h"

namespace {

constexpr long JPEG_MAX_MEMORY = 256L << 20;  // bounds a progressive file's coefficient arrays
constexpr int JPEG_MAX_SCANS = 256;           // a hostile progressive file could run for minutes

struct JPEGERROR {
    jpeg_error_mgr pub;  // first, so the library's pointer is ours
    jmp_buf jump;
    int bRowsDone;       // every row was read: a missing end marker is only a warning then
};

}  // namespace

struct JPEGDECODER {
    jpeg_decompress_struct cinfo;
    JPEGERROR err;
    jpeg_progress_mgr progress;
    FILE* fp;
    uint8_t* lpRows;   // the whole image
    size_t nRowBytes;
    uint32_t nWidth;
    uint32_t nHeight;
    int bStarted;      // jpeg_start_decompress went through
    int bDecoded;      // every row is in lpRows
};

namespace {

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JPEGERROR*>(cinfo->err)->jump, 1);
}

// Warnings are shown as the library shows them; the end of the data before the last row is a
// failure, since a cut file must not be shown as a picture.
void JpegEmitMessage(j_common_ptr cinfo, int nLevel) {
    JPEGERROR* err = reinterpret_cast<JPEGERROR*>(cinfo->err);
    if (nLevel < 0 && err->pub.msg_code == JWRN_JPEG_EOF && !err->bRowsDone) JpegErrorExit(cinfo);
    if (nLevel < 0 && err->pub.msg_code == JWRN_JPEG_EOF) return;
    if (nLevel < 0) {
        if (err->pub.num_warnings == 0 || err->pub.trace_level >= 3) (*err->pub.output_message)(cinfo);
        err->pub.num_warnings++;
    } else if (err->pub.trace_level >= nLevel) {
        (*err->pub.output_message)(cinfo);
    }
}

void JpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JPEG_MAX_SCANS) {
        cinfo->err->msg_code = JERR_NOTIMPL;
        JpegErrorExit(cinfo);
    }
}

int NextByte(j_decompress_ptr cinfo) {
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) return -1;
    src->bytes_in_buffer--;
    return *src->next_input_byte++;
}

// COM markers: read the length through the source manager and skip the comment.
boolean PrintJpegComment(j_decompress_ptr cinfo) {
    int hi = NextByte(cinfo);
    int lo = hi < 0 ? -1 : NextByte(cinfo);
    if (lo < 0) return FALSE;
    long length = (static_cast<long>(hi) << 8 | lo) - 2;
    if (length < 0) {
        cinfo->err->msg_code = JERR_BAD_LENGTH;
        JpegErrorExit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    if (length > 0) (*cinfo->src->skip_input_data)(cinfo, length);
    return TRUE;
}

void ApplyOptions(j_decompress_ptr cinfo, const JPEGOPTIONS* lpOptions) {
    if (!lpOptions) return;
    if (lpOptions->dwFlags & JPEGOPT_DCT) {
        switch (lpOptions->nDctMethod) {
        case 0: cinfo->dct_method = JDCT_ISLOW; break;
        case 1: cinfo->dct_method = JDCT_IFAST; break;
        case 2: cinfo->dct_method = JDCT_FLOAT; break;
        default: break;
        }
    }
    if (lpOptions->dwFlags & JPEGOPT_DITHER) {
        switch (lpOptions->nDitherMode) {
        case 0: cinfo->dither_mode = JDITHER_FS; break;
        case 1: cinfo->dither_mode = JDITHER_NONE; break;
        case 2: cinfo->dither_mode = JDITHER_ORDERED; break;
        default: break;
        }
    }
}

void FreeDecoder(JPEGDECODER* d) {
    jpeg_destroy_decompress(&d->cinfo);
    if (d->fp) std::fclose(d->fp);
    std::free(d->lpRows);
    std::free(d);
}

// The steps of JpegOpen after the error return point; 0 for a picture that is refused.
int OpenSteps(JPEGDECODER* d, const JPEGOPTIONS* lpOptions) {
    jpeg_stdio_src(&d->cinfo, d->fp);
    jpeg_read_header(&d->cinfo, TRUE);
    ApplyOptions(&d->cinfo, lpOptions);
    if (d->cinfo.data_precision != 8 || d->cinfo.jpeg_color_space == JCS_CMYK ||
        d->cinfo.jpeg_color_space == JCS_YCCK)
        return 0;
    d->cinfo.out_color_space = JCS_EXT_BGR;
    d->nWidth = d->cinfo.image_width;
    d->nHeight = d->cinfo.image_height;
    if (!PictureSizeFits(d->nWidth, d->nHeight)) return 0;
    d->nRowBytes = (size_t{d->nWidth} * 3 + 3) & ~size_t{3};
    if (d->nRowBytes * d->nHeight > PICTURE_MAX_PIXEL_BYTES) return 0;
    d->lpRows = static_cast<uint8_t*>(std::calloc(d->nRowBytes * d->nHeight, 1));
    return d->lpRows != nullptr;
}

}  // namespace

JPEGDECODER* JpegOpen(const char* lpszPath, const JPEGOPTIONS* lpOptions) {
    JPEGDECODER* d = static_cast<JPEGDECODER*>(std::calloc(1, sizeof(JPEGDECODER)));
    if (!d) return nullptr;
    d->cinfo.err = jpeg_std_error(&d->err.pub);
    d->err.pub.error_exit = JpegErrorExit;
    d->err.pub.emit_message = JpegEmitMessage;
    jpeg_create_decompress(&d->cinfo);
    d->cinfo.mem->max_memory_to_use = JPEG_MAX_MEMORY;
    d->progress.progress_monitor = JpegProgress;
    d->cinfo.progress = &d->progress;
    jpeg_set_marker_processor(&d->cinfo, JPEG_COM, PrintJpegComment);
    ApplyOptions(&d->cinfo, lpOptions);
    d->fp = FileOpenQuiet(lpszPath, "rb");
    if (!d->fp) {
        std::string line = std::string("can't open ") + (lpszPath ? lpszPath : "") + "\n";
        WriteStandardError(line.data(), line.size());
        FreeDecoder(d);
        return nullptr;
    }
    JPEGDECODER* volatile guarded = d;  // kept across the error return
    if (setjmp(d->err.jump) || !OpenSteps(guarded, lpOptions)) {
        FreeDecoder(guarded);
        return nullptr;
    }
    return guarded;
}

namespace {

void DecodeSteps(JPEGDECODER* d) {
    jpeg_start_decompress(&d->cinfo);
    d->bStarted = 1;
    if (d->cinfo.output_components != 3 || d->cinfo.output_width != d->nWidth ||
        d->cinfo.output_height != d->nHeight) {
        d->cinfo.err->msg_code = JERR_CONVERSION_NOTIMPL;
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&d->cinfo));
    }
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW rows[16];
        JDIMENSION n = 0;
        for (; n < 16 && d->cinfo.output_scanline + n < d->cinfo.output_height; n++)
            rows[n] = d->lpRows + (d->cinfo.output_scanline + n) * d->nRowBytes;
        jpeg_read_scanlines(&d->cinfo, rows, n);
    }
    d->err.bRowsDone = 1;
}

}  // namespace

int JpegDecode(JPEGDECODER* d, int nSize[2]) {
    if (!d || d->bStarted) return 0;
    if (setjmp(d->err.jump)) {
        d->bDecoded = 0;
        return 0;
    }
    DecodeSteps(d);
    d->bDecoded = 1;
    if (nSize) {
        nSize[0] = static_cast<int>(d->nWidth);
        nSize[1] = static_cast<int>(d->nHeight);
    }
    return 1;
}

uint8_t* JpegGetRow(JPEGDECODER* d, int nRow) {
    if (!d || !d->bDecoded || nRow < 0 || static_cast<uint32_t>(nRow) >= d->nHeight) return nullptr;
    return d->lpRows + static_cast<size_t>(nRow) * d->nRowBytes;
}

void JpegClose(JPEGDECODER* d) {
    if (!d) return;
    if (setjmp(d->err.jump) == 0) {
        if (d->bDecoded)
            jpeg_finish_decompress(&d->cinfo);
        else
            jpeg_abort_decompress(&d->cinfo);
    }
    FreeDecoder(d);
}
