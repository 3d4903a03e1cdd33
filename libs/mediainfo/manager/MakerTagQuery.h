#pragma once
// Tag questions on the maker's Exif blocks: the small JPEG of an MP4 file's
// thumbnail box, or the TIFF stream of a raw movie's QMT box. Both answer
// tags of IFD0, the Exif directory and the maker-note directory, in that
// order; the helpers turn the answers into numbers, arrays and texts.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/container/YbxVariant.h"

class VppTHM;

namespace hlx::mediainfo {

class ExifTagQuery {
 public:
  virtual ~ExifTagQuery() = default;
  // A whole tag (index null) or one element of it.
  virtual bool Query(std::uint32_t tag, YbxVAR& out, const YbxVAR* index) = 0;
};

// The tags of an Exif JPEG that VppTHM parsed.
class ThumbnailTagQuery final : public ExifTagQuery {
 public:
  explicit ThumbnailTagQuery(VppTHM& thumbnail) : thumbnail_(thumbnail) {}
  bool Query(std::uint32_t tag, YbxVAR& out, const YbxVAR* index) override;

 private:
  VppTHM& thumbnail_;
};

// The tags of a bare TIFF stream (a QMT box's payload). The stream is read
// as it is, whatever its length: it never passes through a 16-bit JPEG
// segment length.
class TiffStreamTagQuery final : public ExifTagQuery {
 public:
  TiffStreamTagQuery();
  ~TiffStreamTagQuery() override;
  // False when the stream has no valid header or first directory.
  bool Parse(const std::uint8_t* stream, std::uint64_t length);
  bool Query(std::uint32_t tag, YbxVAR& out, const YbxVAR* index) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One element of a tag as a number (signed kinds sign-extended); none when
// the tag or the element is missing or is not a number.
std::optional<std::uint32_t> QueryElement(ExifTagQuery& tags, std::uint32_t tag, std::uint32_t index);

// A whole tag of 1-, 2- or 4-byte integers.
struct TagArray {
  std::uint32_t elementSize = 0;
  std::vector<std::uint32_t> values;
  bool Is16BitWithAtLeast(std::size_t n) const { return elementSize == 2 && values.size() >= n; }
  bool Is32BitWithAtLeast(std::size_t n) const { return elementSize == 4 && values.size() >= n; }
};
std::optional<TagArray> QueryArray(ExifTagQuery& tags, std::uint32_t tag);

// A whole tag as text, up to its first zero byte.
std::optional<std::string> QueryText(ExifTagQuery& tags, std::uint32_t tag);

}  // namespace hlx::mediainfo
