/*
 * Collects frame numbers, one per 4-byte write, in an in-memory list and hands them back as
 * big-endian samples; Open only replaces the description and leaves the list alone, and Finish has
 * nothing to flush.
 */
#include "libs/mp4mux/tracks/HLXTimecodeTrackWriter.h"

#include <cstring>
#include <new>

HLXTimecodeTrackWriter::~HLXTimecodeTrackWriter() = default;

HLXTimecodeTrackWriter* HLXTimecodeTrackWriter::CreateWriter() {
  return new (std::nothrow) HLXTimecodeTrackReaderWriter();
}

HLXTimecodeTrackReaderWriter::HLXTimecodeTrackReaderWriter() { std::memset(&description_, 0, sizeof description_); }

HLXTimecodeTrackReaderWriter::~HLXTimecodeTrackReaderWriter() = default;

bool HLXTimecodeTrackReaderWriter::Open(const HLXTimecodeDescription& description) {
  std::memcpy(&description_, &description, sizeof description_);
  return true;
}

bool HLXTimecodeTrackReaderWriter::Write(const void* bytes, uint32_t count) {
  if (count != 4 || bytes == nullptr) return false;
  uint32_t frame = 0;
  std::memcpy(&frame, bytes, 4);
  // A failed allocation leaves the list as it was, so its length still equals the number of
  // successful writes.
  try {
    frames_.push_back(frame);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool HLXTimecodeTrackReaderWriter::Finish() { return true; }

bool HLXTimecodeTrackReaderWriter::GetSampleBytes(uint32_t index, uint8_t bytes[4]) const {
  if (index >= frames_.size()) return false;
  uint32_t frame = frames_[index];
  // Shifting the value makes the result independent of host order: frame 258 gives 0, 0, 1, 2.
  bytes[0] = static_cast<uint8_t>(frame >> 24);
  bytes[1] = static_cast<uint8_t>(frame >> 16);
  bytes[2] = static_cast<uint8_t>(frame >> 8);
  bytes[3] = static_cast<uint8_t>(frame);
  return true;
}
