/*
 * Holds one decoded metadata value as a record whose kind number tells which member carries the
 * data. Copying, sizing and the typed getters all switch on that kind, and it must agree with the
 * member the parser filled. A getter asked for another kind throws instead of converting.
 */
#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"

#include <cstring>
#include <stdexcept>

namespace QAM {

QAMVAR::QAMVAR() : record_(new QAMValueRecord) {}

QAMVAR::QAMVAR(const QAMVAR& other) : record_(new QAMValueRecord) { *this = other; }

QAMVAR& QAMVAR::operator=(const QAMVAR& other) {
  if (this == &other) return *this;
  // Only the storage of the value's kind travels.
  auto copy = std::make_unique<QAMValueRecord>();
  const QAMValueRecord& from = *other.record_;
  copy->kind = from.kind;
  switch (from.kind) {
    case 0: break;
    case 4: copy->bytesA = from.bytesA; break;
    case 6: copy->bytesB = from.bytesB; break;
    case 8: copy->shortsA = from.shortsA; break;
    case 10: case 18: case 20: copy->shortsB = from.shortsB; break;
    case 12: copy->longsA = from.longsA; break;
    case 14: copy->longsB = from.longsB; break;
    case 16: copy->pairs = from.pairs; break;
    case 21: copy->text = from.text; break;
    case 30: copy->longsC = from.longsC; break;
    // The remaining kinds live in the 16 scalar bytes.
    default:
      for (int i = 0; i < 16; ++i) copy->scalar[i] = from.scalar[i];
      break;
  }
  // Swapped in last, so a failed allocation leaves the old value intact.
  record_ = std::move(copy);
  return *this;
}

QAMVAR::~QAMVAR() = default;

void QAMVAR::ClearValue() {
  // The kind survives, so a cleared array reports size 0 instead of throwing.
  const int32_t kind = record_->kind;
  *record_ = QAMValueRecord{};
  record_->kind = kind;
}

std::size_t QAMVAR::GetArraySize() const {
  const QAMValueRecord& r = *record_;
  switch (r.kind) {
    case 4: return r.bytesA.size();
    case 6: return r.bytesB.size();
    case 8: return r.shortsA.size();
    case 10: case 18: case 20: return r.shortsB.size();
    case 12: return r.longsA.size();
    case 14: return r.longsB.size();
    case 16: return r.pairs.size();
    case 30: return r.longsC.size();
    default: throw std::runtime_error("Not Array");
  }
}

uint16_t QAMVAR::GetUInt16() const {
  // Kinds 17 and 19 are also stored as 16 bits but are refused here.
  if (record_->kind != 9) throw std::runtime_error("Not UInt16");
  uint16_t v;
  std::memcpy(&v, record_->scalar, sizeof(v));
  return v;
}

uint32_t QAMVAR::GetUInt32() const {
  if (record_->kind != 13) throw std::runtime_error("Not UInt32");
  uint32_t v;
  std::memcpy(&v, record_->scalar, sizeof(v));
  return v;
}

// The reference points into the record; assigning to this object invalidates it.
const std::vector<uint8_t>& QAMVAR::GetUInt8Array() const {
  if (record_->kind != 6) throw std::runtime_error("Not UInt8Array");
  return record_->bytesB;
}

const std::vector<uint16_t>& QAMVAR::GetHalfFloatArray() const {
  if (record_->kind != 18) throw std::runtime_error("Not HalfFloatArray");
  return record_->shortsB;
}

}  // namespace QAM
