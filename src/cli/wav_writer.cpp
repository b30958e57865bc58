// RIFF WAV files: a fmt chunk, for floats a fact chunk, then the data chunk.
#include "cli/wav_writer.h"

#include <cerrno>
#include <cstring>

namespace {

// Writes mono samples to a WAV file whose sizes are known only at the end. The constructor writes
// a header for zero bytes, the write methods append little-endian samples and count them in
// data_bytes_, and close() writes the header again in place with the real size. Without close()
// the destructor merely releases the file, and its header still says zero bytes.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
// RIFF sizes are 32-bit: the data must leave room for the header below 4 GiB.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 64;

// Low byte first whatever the machine's own byte order: 0x1234 becomes 34 12. Bits above the
// sixteenth are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Takes exactly four characters, which is why "fmt " carries a space.
void put_id(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}

}  // namespace

WavWriter::WavWriter(const std::string& path, const OutputFormat& format)
    : AudioWriter(format.sample_format), path_(path), format_info_(format) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    throw AudioWriteError("cannot create '" + path + "': " + std::strerror(errno));
  }
  write_header(0);
}

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

// The length depends on the format alone, 44 bytes for PCM and 58 for float, so the second header
// covers the first exactly and leaves the samples untouched.
void WavWriter::write_header(uint32_t data_bytes) {
  const bool is_float = format_ == SampleFormat::Float32;
  const auto bytes_per_sample = static_cast<uint32_t>(sample_bits(format_) / 8);
  const auto rate = static_cast<uint32_t>(format_info_.sample_rate);
  const uint32_t fmt_size = is_float ? 18 : 16;  // a float fmt chunk carries cbSize
  const uint32_t pad = data_bytes & 1;
  // Counts all that follows the size field itself. One 24-bit sample gives 4 + 24 + 0 + 8 + 3 + 1
  // = 40, in a file of 48 bytes.
  const uint32_t riff_size = 4 + (8 + fmt_size) + (is_float ? 12 : 0) + 8 + data_bytes + pad;
  std::vector<uint8_t> h;
  put_id(h, "RIFF");
  put32(h, riff_size);
  put_id(h, "WAVE");
  put_id(h, "fmt ");
  put32(h, fmt_size);
  put16(h, is_float ? kFormatFloat : kFormatPcm);
  put16(h, 1);  // mono
  put32(h, rate);
  put32(h, rate * bytes_per_sample);
  put16(h, bytes_per_sample);
  put16(h, bytes_per_sample * 8);
  if (is_float) {
    put16(h, 0);
    put_id(h, "fact");
    put32(h, 4);
    put32(h, data_bytes / bytes_per_sample);
  }
  put_id(h, "data");
  put32(h, data_bytes);
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    throw AudioWriteError("cannot write '" + path_ + "': " + std::strerror(errno));
  }
  put(h.data(), h.size());
}

void WavWriter::put(const uint8_t* bytes, size_t count) {
  if (std::fwrite(bytes, 1, count, file_) != count) {
    throw AudioWriteError("cannot write '" + path_ + "': " + std::strerror(errno));
  }
}

void WavWriter::write_pcm(const int32_t* samples, size_t count) {
  const size_t width = format_ == SampleFormat::Pcm16 ? 2 : 3;
  // Checked before anything is written, so the count still fits the header's 32-bit fields when
  // close() narrows it.
  if (data_bytes_ + count * width > kMaxDataBytes) {
    throw AudioWriteError("'" + path_ + "' would exceed the 4 GiB limit of WAV files");
  }
  buffer_.resize(count * width);
  for (size_t i = 0; i < count; ++i) {
    // Unsigned, so the shifts take the two's complement bytes: -2 in 24 bits becomes FE FF FF.
    // Samples must already fit the width, since higher bytes are dropped.
    const auto v = static_cast<uint32_t>(samples[i]);
    for (size_t b = 0; b < width; ++b) buffer_[i * width + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  put(buffer_.data(), buffer_.size());
  data_bytes_ += buffer_.size();
}

void WavWriter::write_float(const float* samples, size_t count) {
  if (data_bytes_ + count * 4 > kMaxDataBytes) {
    throw AudioWriteError("'" + path_ + "' would exceed the 4 GiB limit of WAV files");
  }
  buffer_.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    uint32_t bits = 0;
    // Copies the bit pattern without converting the number: 1.0f is 0x3F800000 and is written as
    // 00 00 80 3F.
    std::memcpy(&bits, &samples[i], 4);
    for (size_t b = 0; b < 4; ++b) buffer_[i * 4 + b] = static_cast<uint8_t>(bits >> (8 * b));
  }
  put(buffer_.data(), buffer_.size());
  data_bytes_ += buffer_.size();
}

void WavWriter::close() {
  if (file_ == nullptr) return;
  // Must come before write_header, which moves the file position back to the start. The pad byte
  // is not added to data_bytes_, because the data chunk's size leaves it out.
  if (data_bytes_ & 1) {
    const uint8_t pad = 0;  // RIFF chunks are padded to an even length
    put(&pad, 1);
  }
  write_header(static_cast<uint32_t>(data_bytes_));
  std::FILE* file = file_;
  // Cleared first, because fclose gives up the stream even when it fails, and the destructor must
  // not close it again. A failure here can be buffered data that did not reach the disk.
  file_ = nullptr;
  if (std::fclose(file) != 0) {
    throw AudioWriteError("cannot write '" + path_ + "': " + std::strerror(errno));
  }
}
