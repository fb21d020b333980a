// Decoding of compressed wave data to 16-bit PCM of the source's rate and channels (the stream of
// the audio compression manager), on libavcodec.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wave_format.h"

struct AUDIODECODER;

inline constexpr uint32_t ACMERR_NOTPOSSIBLE = 512;

// Opens a decoder for the source format (the 18-byte record followed by its cbSize extra bytes).
// 0 with the decoder, or ACMERR_NOTPOSSIBLE for a format tag or format it does not take.
uint32_t AudioDecoderOpen(AUDIODECODER** lplpDecoder, const WAVEFORMATEX* lpSource);
void AudioDecoderClose(AUDIODECODER* lpDecoder);
// The destination format: PCM, the source's channels and rate, 16 bits.
WAVEFORMATEX AudioDecoderOutputFormat(const AUDIODECODER* lpDecoder);
// Bytes of output that the whole source data gives (whole blocks, or the frames an MPEG parser
// finds).
uint64_t AudioDecoderOutputSize(AUDIODECODER* lpDecoder, const uint8_t* lpSource, size_t cbSource);
// Converts whole blocks (frames) from the source while their output fits. The bytes consumed and
// produced; a frame at another rate or channel count ends the conversion as the end of the source
// does (nothing more consumed). 0, or ACMERR_NOTPOSSIBLE on a decoder failure.
uint32_t AudioDecoderConvert(AUDIODECODER* lpDecoder, const uint8_t* lpSource, size_t cbSource, size_t* lpcbConsumed,
                             uint8_t* lpDest, size_t cbDest, size_t* lpcbProduced);
// Flushes the decoder so that the source can start again sample-exact.
void AudioDecoderReset(AUDIODECODER* lpDecoder);
// 1 while decoded bytes wait to be handed out (an MPEG frame larger than the room left).
int AudioDecoderHasPending(const AUDIODECODER* lpDecoder);
