#include "app/clips/VRClipThumbnailUtility.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "app/clips/VRClip.h"
#include "app/ui/CUIDrawing.h"
#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mxkfront/PNXSimpleBinaryData.h"
#include "platform/fs/RegularFile.h"
#include "platform/text/Text.h"

VRClipThumbnailUtility::~VRClipThumbnailUtility() = default;

CUSharedPtr<VRClipThumbnailUtility> VRClipThumbnailUtility::Create() {
  CUSharedPtr<VRClipThumbnailUtility> utility(new (std::nothrow) VRClipThumbnailUtility());
  if (!utility) return utility;
  utility->m_pixels.reset(new (std::nothrow) unsigned char[kThumbnailByteLimit]);
  if (!utility->m_pixels) return CUSharedPtr<VRClipThumbnailUtility>();
  return utility;
}

bool VRClipThumbnailUtility::IsWithinSizeLimit(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return false;
  // Each side alone must already keep the product small.
  if (width >= kThumbnailByteLimit || height >= kThumbnailByteLimit) return false;
  return width * height * 3 < kThumbnailByteLimit;
}

CUResult VRClipThumbnailUtility::SetClip(CUSharedPtr<CUStringWin> path) {
  Reset();
  if (!path || path->Length() == 0) return kVRClipInvalidArgument;
  CUSharedPtr<CUStringWin> folder = CUMakeShared<CUStringWin>();
  if (!folder || CUFailed(path->GetParentPath(*folder))) return kVRClipNotMade;
  m_clipPath = path;
  m_clipFolder = folder;
  return kCUResultSuccess;
}

void VRClipThumbnailUtility::Reset() {
  m_width = 0;
  m_height = 0;
  m_bytesPerPixel = 0;
  m_clipPath.Reset();
  m_clipFolder.Reset();
  m_bitmap.reset();
}

CUSharedPtr<CUStringWin> VRClipThumbnailUtility::GetThumbnailPath() const {
  if (!m_clipPath || !m_clipFolder) return CUSharedPtr<CUStringWin>();
  CUStringWin name;
  if (CUFailed(m_clipPath->GetLastPathComponent(name)) || name.Length() == 0) return CUSharedPtr<CUStringWin>();
  std::u16string fileName(name.View());
  fileName += u".THM";
  return m_clipFolder->StringByAppendingPathComponent(CUStringWin::CreateWithText(fileName));
}

bool VRClipThumbnailUtility::LoadThumbnailFile() {
  const CUSharedPtr<CUStringWin> thumbnailPath = GetThumbnailPath();
  if (!thumbnailPath) return false;
  // Read once, and only from a regular file: a FIFO or device of that name
  // would hold the open (and the thumbnail thread) for ever.
  std::string bytes;
  if (!hlx::fs::ReadRegularFile(hlx::text::Utf16ToUtf8(thumbnailPath->View()), kThumbnailFileByteLimit, bytes))
    return false;
  const QByteArray encoded = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer device;
  device.setData(encoded);
  if (!device.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&device);
  // The header alone tells the size: nothing beyond the limit is decoded.
  const QSize size = reader.size();
  if (!IsWithinSizeLimit(size.width(), size.height())) return false;
  const QImage decoded = reader.read();  // the first frame
  if (decoded.isNull()) return false;
  // The header may have lied: the decoded image must fit the buffer too.
  const std::int32_t width = decoded.width();
  const std::int32_t height = decoded.height();
  if (!IsWithinSizeLimit(width, height)) return false;
  // Through premultiplied pixels, as every bitmap of the program is drawn.
  const QImage rgb = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  for (std::int32_t y = 0; y < height; ++y) std::memcpy(m_pixels.get() + y * rowBytes, rgb.constScanLine(y), rowBytes);
  m_width = static_cast<std::uint32_t>(width);
  m_height = static_cast<std::uint32_t>(height);
  m_bytesPerPixel = 3;
  return MakeBitmap();
}

bool VRClipThumbnailUtility::ExtractThumbnail() {
  if (!m_clipPath) return false;
  const std::u16string clipPath(m_clipPath->View());
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  EColorspaceEx colorspace = eColorspaceEx_sRGB;
  PNXSimpleBinaryData pixels;
  // A clip without an embedded thumbnail gives no size and no data.
  PNXJPEGDLL::GetThumbnailImageRGB24(clipPath.c_str(), true, width, height, colorspace, pixels);
  const std::uint64_t needed = static_cast<std::uint64_t>(width) * height * 3;
  if (width == 0 || height == 0 || pixels.data == nullptr || pixels.size < needed) return false;

  std::memset(m_pixels.get(), 0, kThumbnailByteLimit);
  std::memcpy(m_pixels.get(), pixels.data,
              static_cast<std::size_t>(std::min<std::uint64_t>(pixels.size, kThumbnailByteLimit)));
  m_width = width;
  m_height = height;
  m_bytesPerPixel = 3;
  const bool made = MakeBitmap();

  // A read-only folder (a locked card) keeps no file; the next run extracts
  // again. A thumbnail beyond the size limit gets no file: loading would
  // refuse it, and every start would write it to the card again.
  const CUSharedPtr<CUStringWin> thumbnailPath = GetThumbnailPath();
  if (thumbnailPath && IsWithinSizeLimit(width, height)) {
    const std::u16string target(thumbnailPath->View());
    PNXJPEGDLL::SaveJPEGImageRGB24(target.c_str(), width, height, colorspace, pixels, kThumbnailFileQuality,
                                   kThumbnailFileSoftware, clipPath.c_str());
  }
  return made;
}

bool VRClipThumbnailUtility::MakeBitmap() {
  m_bitmap.reset();
  if (m_bytesPerPixel != 3 || !IsWithinSizeLimit(m_width, m_height)) return false;
  const std::int32_t width = static_cast<std::int32_t>(m_width);
  const std::int32_t height = static_cast<std::int32_t>(m_height);
  m_bitmap = CUIBitmap::CreateWithMemory(m_pixels.get(), width * height * 3, width, height, width * 3);
  if (m_bitmap && !m_bitmap->HasImage()) m_bitmap.reset();
  return m_bitmap != nullptr;
}
