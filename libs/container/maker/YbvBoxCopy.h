#pragma once
// Host-order copies of the maker's small boxes: the box is copied whole and
// the fields a reader interprets are turned from big-endian into host order
// in the copy; the other bytes stay as stored. Every access is bounded by
// the copy, so a box shorter than its fixed fields answers nothing there.
#include "libs/container/YbxBytes.h"
#include "libs/container/YbxVariant.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <memory>
#include <vector>

namespace ybv {

using BoxCopy = std::shared_ptr<std::vector<uint8_t>>;

inline BoxCopy CopyBox(const uint8_t* box, std::size_t size) {
  return std::make_shared<std::vector<uint8_t>>(box, box + size);
}

// Turns the big-endian field of `width` bytes at `at` into host order.
inline void FieldToHost(std::vector<uint8_t>& copy, std::size_t at, unsigned width) {
  if (at > copy.size() || copy.size() - at < width) return;
  uint8_t* p = copy.data() + at;
  if (width == 2) {
    const uint16_t v = ybx::LoadBE16(p);
    std::memcpy(p, &v, 2);
  } else if (width == 4) {
    const uint32_t v = ybx::LoadBE32(p);
    std::memcpy(p, &v, 4);
  } else if (width == 8) {
    const uint64_t v = ybx::LoadBE64(p);
    std::memcpy(p, &v, 8);
  }
}

// A copy whose size, type and the listed (offset, width) fields are in host order.
inline BoxCopy CopyConverted(const uint8_t* box, std::size_t size,
                             std::initializer_list<std::pair<uint32_t, unsigned>> fields = {}) {
  BoxCopy copy = CopyBox(box, size);
  FieldToHost(*copy, 0, 4);
  FieldToHost(*copy, 4, 4);
  for (const auto& [at, width] : fields) FieldToHost(*copy, at, width);
  return copy;
}

inline bool Fits(const BoxCopy& copy, uint64_t at, uint64_t width) {
  return copy && at <= copy->size() && copy->size() - at >= width;
}

// Reads a host-order field of the copy; false when the copy is too short.
template <class T>
bool HostField(const BoxCopy& copy, std::size_t at, T* value) {
  if (!Fits(copy, at, sizeof(T))) return false;
  std::memcpy(value, copy->data() + at, sizeof(T));
  return true;
}

// Scalar answers; each gives true when the field was there.
template <class T>
bool AnswerField(const BoxCopy& copy, std::size_t at, uint32_t kind, YbxVAR& out) {
  T value{};
  if (!HostField(copy, at, &value)) return false;
  out.Variant().SetScalar(kind, sizeof(T), &value);
  return true;
}

// `width` bytes at `at` as a byte array with the extra word; with
// terminate, a zero byte is appended.
inline bool AnswerBytes(const BoxCopy& copy, std::size_t at, uint64_t width, uint32_t extra, bool terminate,
                        YbxVAR& out) {
  if (!Fits(copy, at, width)) return false;
  std::vector<uint8_t> bytes(copy->begin() + at, copy->begin() + at + width);
  if (terminate) bytes.push_back(0);
  YbxCellSetBytes(bytes.data(), 1, static_cast<uint32_t>(bytes.size()), extra, out.Cell());
  return true;
}

// Walks the child boxes of [begin, end): calls visit(type, box, size) for
// each child whose size field fits; a size below 8 (0 or a 64-bit size) or
// one running past the end ends the walk. visit returning false stops it and
// Walk gives false.
template <class Visit>
bool WalkBoxes(const uint8_t* bytes, uint64_t begin, uint64_t end, Visit&& visit) {
  uint64_t at = begin;
  while (at < end && end - at >= 8) {
    const uint32_t size = ybx::LoadBE32(bytes + at);
    if (size < 8 || size > end - at) break;
    if (!visit(ybx::LoadBE32(bytes + at + 4), bytes + at, size)) return false;
    at += size;
  }
  return true;
}

}  // namespace ybv
