#pragma once
// The upscaler's exported surface: doubles 3840 or 4096 x 2160 RGB frames
// with a neural network. The GUI program links the library.
#include <cstdint>

#include "platform/hlx_export.h"

struct BasicCommonInfo;
class BasicVideoInfo;
class HLXImageObject;
class HLXMemoryObject;

// Objects are destroyed only through ReleaseDLUpscaleIF.
class HLXDLUpscaleIF {
 public:
  // Builds the two tile pipelines (models loaded). The records are not read.
  virtual bool Initialize(const BasicCommonInfo& common, const BasicVideoInfo& video) = 0;
  // One frame: `source` RGB24 or RGB48, 3840 or 4096 x 2160; `metadata` the
  // frame's acquisition metadata (container type 1) or null; `destination`
  // the same pixel format at twice the width and height.
  virtual bool Upscale(const HLXImageObject* source, const HLXMemoryObject* metadata,
                       HLXImageObject* destination) = 0;

 protected:
  ~HLXDLUpscaleIF() = default;
};

namespace HLXDLUpscaleDLL {

HLX_EXPORT HLXDLUpscaleIF* CreateDLUpscaleIF(int device);
HLX_EXPORT void ReleaseDLUpscaleIF(HLXDLUpscaleIF* object);
HLX_EXPORT bool IsSupportDevice();
HLX_EXPORT bool CanDLUpscale(const BasicCommonInfo& common, const BasicVideoInfo& video);

}  // namespace HLXDLUpscaleDLL
