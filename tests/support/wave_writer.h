// Wave files for the sound tests: PCM and IMA ADPCM (with an encoder of the published algorithm),
// any other format from its record, and damage options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavewriter {

// A sine of the frequency at the rate, amplitude peak, n samples (mono).
std::vector<int16_t> Sine(double dHz, uint32_t dwRate, size_t n, double dAmplitude);

struct Layout {
    // Chunks put before "fmt " and before "data" (raw bytes of whole chunks).
    std::string before_fmt, before_data;
    int64_t riff_size = -1;  // the RIFF size word, -1: the real one
    int64_t data_size = -1;  // the data size word, -1: the real one
    std::string form = "WAVE";
    std::string riff = "RIFF";
};

// Layouts that change one thing.
Layout DataSize(int64_t size);
Layout RiffSizeWord(int64_t size);
Layout RiffId(const std::string& id);
Layout Form(const std::string& form);
Layout ChunksBefore(const std::string& fmt, const std::string& data = std::string());

// A wave file of the format record (16 bytes, then cbSize and the extra bytes when given) and data.
std::string Build(uint16_t wTag, uint16_t wChannels, uint32_t dwRate, uint32_t dwBytesPerSec, uint16_t wBlockAlign,
                  uint16_t wBits, const std::string& extra, const std::string& data, const Layout& layout = {},
                  bool bWithCbSize = true);
std::string Pcm16(uint32_t dwRate, uint16_t wChannels, const std::vector<int16_t>& samples, const Layout& layout = {});
std::string Pcm8(uint32_t dwRate, uint16_t wChannels, const std::vector<uint8_t>& samples, const Layout& layout = {});

// IMA ADPCM of mono samples in blocks of the block align; the trailing samples that do not fill a
// block are dropped.
std::string ImaAdpcm(uint32_t dwRate, const std::vector<int16_t>& samples, uint16_t wBlockAlign = 256);
// The samples the encoder's own decoder gives (what every IMA decoder must give).
std::vector<int16_t> ImaAdpcmDecoded(const std::vector<int16_t>& samples, uint16_t wBlockAlign = 256);

// A whole chunk.
std::string Chunk(const std::string& id, const std::string& body);
std::string Le16(uint16_t v);
std::string Le32(uint32_t v);

}  // namespace wavewriter
