/*
 * Holds unsupport reason codes in a private heap copy, so the list stays valid after the caller's
 * array is gone.
 */
#include "libs/mediainfo/manager/HLXUnsupportReasonList.h"

#include <cstdlib>
#include <cstring>

HLXUnsupportReasonList::~HLXUnsupportReasonList() = default;

HLXUnsupportReasonListImpl::HLXUnsupportReasonListImpl(const std::uint32_t* codes, std::size_t count) {
  // The last test keeps the byte count from wrapping. After an early return count_ is 0, so
  // GetReason never touches codes_.
  if (codes == nullptr || count == 0 || count > SIZE_MAX / sizeof(std::uint32_t)) return;
  codes_ = static_cast<std::uint32_t*>(std::malloc(count * sizeof(std::uint32_t)));
  if (codes_ == nullptr) return;
  std::memcpy(codes_, codes, count * sizeof(std::uint32_t));
  count_ = count;
}

HLXUnsupportReasonListImpl::~HLXUnsupportReasonListImpl() { std::free(codes_); }

std::size_t HLXUnsupportReasonListImpl::GetCount() const { return count_; }

std::uint32_t HLXUnsupportReasonListImpl::GetReason(std::size_t index) const {
  return index < count_ ? codes_[index] : 1;
}
