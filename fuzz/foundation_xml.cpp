// The XML document tree on arbitrary bytes. A document that loads is saved
// and loaded again: the second tree must describe itself as the first did,
// and saving it must give the same bytes. A document that cannot be saved
// (a node the text cannot hold) is a refusal, not a fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "app/foundation/CUResult.h"
#include "app/foundation/CUStream.h"
#include "app/foundation/CUXmlDomDocumentNode.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "XML document: %s\n", what);
  std::abort();
}

// A readable, writable, seekable stream over bytes in memory.
class MemoryStream : public CUStream {
 public:
  explicit MemoryStream(std::string bytes = {}) : bytes_(std::move(bytes)) { Sync(); }

  bool CanRead() override { return true; }
  bool CanWrite() override { return true; }
  bool CanSeek() override { return true; }

  std::uint64_t Read(void* buffer, std::uint64_t count, std::int64_t offset, int origin) override {
    std::uint64_t at = 0;
    if (!Resolve(offset, origin, at) || at >= bytes_.size()) return 0;
    const std::uint64_t n = std::min<std::uint64_t>(count, bytes_.size() - at);
    std::memcpy(buffer, bytes_.data() + at, static_cast<std::size_t>(n));
    m_position = static_cast<std::int64_t>(at + n);
    return n;
  }

  std::uint64_t Write(const void* buffer, std::uint64_t count, std::int64_t offset, int origin) override {
    std::uint64_t at = 0;
    if (!Resolve(offset, origin, at) || at > bytes_.size()) return 0;
    if (at + count > bytes_.size()) bytes_.resize(static_cast<std::size_t>(at + count));
    std::memcpy(bytes_.data() + at, buffer, static_cast<std::size_t>(count));
    m_position = static_cast<std::int64_t>(at + count);
    Sync();
    return count;
  }

  std::int64_t Seek(std::int64_t offset, int origin) override {
    std::uint64_t at = 0;
    if (Resolve(offset, origin, at) && at <= bytes_.size()) m_position = static_cast<std::int64_t>(at);
    return m_position;
  }

  // The same copy as the base stream's, in small pieces: the base takes a
  // 4 MiB buffer for each copy, which under the address sanitizer costs
  // far more than the document and slows the fuzzer down forty times.
  std::uint64_t WriteFromIStream(CUSourceStream* source, std::int64_t offset, int origin) override {
    if (source == nullptr) return 0;
    std::uint64_t start = 0;
    if (!source->GetPosition(&start)) return 0;
    Seek(offset, origin);
    std::uint64_t total = 0;
    char buffer[4096];
    while (true) {
      std::uint32_t read = 0;
      if (!source->Read(buffer, sizeof buffer, &read) || read == 0) break;
      if (read > sizeof buffer) Fail("a source read more than it was asked for");
      const std::uint64_t written = Write(buffer, read, 0, kCUStreamOriginCurrent);
      total += written;
      if (written != read) break;
    }
    source->SetPosition(start);
    return total;
  }

  const std::string& Bytes() const { return bytes_; }

 private:
  bool Resolve(std::int64_t offset, int origin, std::uint64_t& at) const {
    std::int64_t base = 0;
    if (origin == kCUStreamOriginCurrent) base = m_position;
    else if (origin == kCUStreamOriginEnd) base = m_length;
    else if (origin != kCUStreamOriginBegin) return false;
    if (offset < -base) return false;
    at = static_cast<std::uint64_t>(base + offset);
    return true;
  }

  void Sync() {
    m_length = static_cast<std::int64_t>(bytes_.size());
    m_windowStart = 0;
    m_windowLength = bytes_.size();
  }

  std::string bytes_;
};

std::u16string Describe(const CUXmlDomDocumentNode& document) {
  CUSharedPtr<CUStringWin> text = document.Description();
  return text ? std::u16string(text->View()) : std::u16string();
}

// The document's saved bytes; empty when it cannot be saved.
std::optional<std::string> Save(CUXmlDomDocumentNode& document) {
  CUSharedPtr<MemoryStream> stream = CUMakeShared<MemoryStream>();
  if (!stream) return std::nullopt;
  if (CUFailed(document.SaveToStream(stream))) return std::nullopt;
  return stream->Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CUSharedPtr<CUXmlDomDocumentNode> first = CUMakeShared<CUXmlDomDocumentNode>();
  CUSharedPtr<MemoryStream> input =
      CUMakeShared<MemoryStream>(std::string(reinterpret_cast<const char*>(data), size));
  if (!first || !input) return 0;
  if (CUFailed(first->LoadFromStream(input))) return 0;

  const std::optional<std::string> saved = Save(*first);
  if (!saved) return 0;

  CUSharedPtr<CUXmlDomDocumentNode> second = CUMakeShared<CUXmlDomDocumentNode>();
  CUSharedPtr<MemoryStream> again = CUMakeShared<MemoryStream>(*saved);
  if (!second || !again) return 0;
  if (CUFailed(second->LoadFromStream(again))) Fail("a saved document did not load");
  if (Describe(*first) != Describe(*second)) Fail("the reloaded tree differs from the saved one");
  const std::optional<std::string> savedAgain = Save(*second);
  if (!savedAgain) Fail("a reloaded document could not be saved");
  if (*savedAgain != *saved) Fail("saving the reloaded tree gave other bytes");
  return 0;
}
