#pragma once
// The reasons why a file cannot be processed, handed to the caller of
// CreateUnsupportReasonList as a small list object that the caller deletes.
#include <cstddef>
#include <cstdint>

#include "platform/hlx_export.h"

class HLX_EXPORT HLXUnsupportReasonList {
 public:
  virtual ~HLXUnsupportReasonList();
  virtual std::size_t GetCount() const = 0;
  // The code at the index; 1 for an index at or beyond the count.
  virtual std::uint32_t GetReason(std::size_t index) const = 0;
};

class HLXUnsupportReasonListImpl final : public HLXUnsupportReasonList {
 public:
  // Copies the codes in the order given; an empty list when there are none
  // or the copy cannot be allocated.
  HLXUnsupportReasonListImpl(const std::uint32_t* codes, std::size_t count);
  ~HLXUnsupportReasonListImpl() override;
  HLXUnsupportReasonListImpl(const HLXUnsupportReasonListImpl&) = delete;
  HLXUnsupportReasonListImpl& operator=(const HLXUnsupportReasonListImpl&) = delete;

  std::size_t GetCount() const override;
  std::uint32_t GetReason(std::size_t index) const override;

 private:
  std::size_t count_ = 0;
  std::uint32_t* codes_ = nullptr;  // malloc'd, count_ codes
};
