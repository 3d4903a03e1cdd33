#pragma once
// What the transform of a chain reads of its source frames, told to the
// converter before it: the converter then makes only those pixels of each
// frame and tags the frame with the reads it made (the sample's
// sourceReads); the transform refuses a tagged frame its maps would read
// more of. For chains whose converter feeds the transform directly.
#include <memory>
#include <mutex>
#include <utility>

#include "libs/optra/core/HLXSourceReads.h"

class FBCMovieKitSourceReadsLink {
 public:
  void Set(std::shared_ptr<const hlx::optra::HLXSourceReads> reads) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_reads = std::move(reads);
  }
  std::shared_ptr<const hlx::optra::HLXSourceReads> Get() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_reads;
  }

 private:
  mutable std::mutex m_lock;
  std::shared_ptr<const hlx::optra::HLXSourceReads> m_reads;
};
