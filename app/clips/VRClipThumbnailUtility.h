#pragma once
// Makes the thumbnail of one clip at a time for the thumbnail thread: names
// the clip's thumbnail file ("<clip file name>.THM" beside the clip), loads
// it, or extracts the thumbnail embedded in the clip and saves it as that
// file, and turns the pixels into a bitmap for the thumbnail cache.
//
// A thumbnail is usable only when both sides are positive and it holds fewer
// than 102,400 pixels (width x height x 3 below 307,200 bytes); the pixel
// buffer is just that large. A thumbnail file is measured before it is
// decoded, so a large or crafted file is refused without decoding it.
//
// One thread at a time; the thumbnail thread holds its own utility.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/foundation/CUObject.h"
#include "app/foundation/CUResult.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

class CUIBitmap;

class VRClipThumbnailUtility : public CUObject {
 public:
  // The most RGB bytes a usable thumbnail has, and the pixel buffer's size.
  static constexpr std::int64_t kThumbnailByteLimit = 307200;
  // The largest thumbnail file read; a usable one is far smaller.
  static constexpr std::size_t kThumbnailFileByteLimit = 4u << 20;
  // The JPEG quality setting and the software name of thumbnail files.
  static constexpr std::uint32_t kThumbnailFileQuality = 10;
  static constexpr const char* kThumbnailFileSoftware = "Halvista";

  // A new utility with its pixel buffer; empty when memory runs out.
  static CUSharedPtr<VRClipThumbnailUtility> Create();
  ~VRClipThumbnailUtility() override;

  // Clears the previous clip (as Reset) and takes this one: 0, or 0x20001
  // for an empty path.
  CUResult SetClip(CUSharedPtr<CUStringWin> path);
  // No thumbnail, no clip, no bitmap.
  void Reset();
  // The current clip's thumbnail file path; empty when no clip is set.
  CUSharedPtr<CUStringWin> GetThumbnailPath() const;
  // Loads the clip's thumbnail file; true when it is a regular file that
  // decoded within the size limits and the bitmap was made.
  bool LoadThumbnailFile();
  // Reads the thumbnail embedded in the clip, makes the bitmap and saves the
  // thumbnail file (replacing an older one). A clip without a thumbnail gets
  // neither; a folder that cannot be written gets no file, and the bitmap is
  // made all the same. True when the bitmap was made.
  bool ExtractThumbnail();

  // The bitmap of the last load or extraction; empty when none was made.
  std::shared_ptr<CUIBitmap> GetBitmap() const { return m_bitmap; }
  std::uint32_t GetWidth() const { return m_width; }
  std::uint32_t GetHeight() const { return m_height; }
  std::uint32_t GetBytesPerPixel() const { return m_bytesPerPixel; }

  // Whether a thumbnail of this size may be used.
  static bool IsWithinSizeLimit(std::int64_t width, std::int64_t height);

 private:
  VRClipThumbnailUtility() = default;
  bool MakeBitmap();

  std::unique_ptr<unsigned char[]> m_pixels;  // kThumbnailByteLimit bytes, RGB rows packed
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  std::uint32_t m_bytesPerPixel = 0;
  CUSharedPtr<CUStringWin> m_clipPath;
  CUSharedPtr<CUStringWin> m_clipFolder;
  std::shared_ptr<CUIBitmap> m_bitmap;
};
