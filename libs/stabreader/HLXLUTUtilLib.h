#pragma once
// RGB24 frames through the LUT library (libPNXLUTUtil.so, loaded by path):
// the process-wide binder of its functions and the converter objects, each
// one LUT handle set up for a colour kind and a frame size.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/dynlib/DynamicLibrary.h"

class HLXQueueThread;

// The library's functions by name; made once.
class HLXLUTUtilBinder {
 public:
  HLXLUTUtilBinder() = default;
  // Loads the library at an absolute path and resolves its twelve names;
  // true only when all resolved.
  bool Load(const std::u16string& path);
  bool IsLoaded() const { return loaded; }
  void* Find(const char* name) const;

 private:
  std::u16string path;
  hlx::dynlib::Library module;
  std::map<std::string, void*> functions;
  bool loaded = false;
};

// The process-wide binding: the first call loads, every later call returns
// the first outcome whatever path it is given.
bool BindLUTUtilLibrary(const std::u16string& path);
HLXLUTUtilBinder* LUTUtilBinder();

class HLXLUTUtilLib {
 public:
  virtual ~HLXLUTUtilLib() = default;
  // Whole frames of the object's size: X210 (luma rows of 2 x width bytes,
  // then Cb and Cr planes of width bytes a row) or NV12, into RGB24 rows of
  // 3 x width bytes.
  virtual bool ConvertX210toRGB24(const void* source, void* destination) = 0;
  virtual bool ConvertNV12toRGB24(const void* source, void* destination) = 0;

  // The threaded converter for a colour kind (0 to 17) with the process-wide
  // binder; null when the binder is not loaded or the set-up fails.
  static HLXLUTUtilLib* Create(std::uint32_t kind, bool fullRange, std::uint32_t width, std::uint32_t height);
};

class HLXLUTUtilLibImpl : public HLXLUTUtilLib {
 public:
  HLXLUTUtilLibImpl(std::uint32_t kind, bool fullRange, std::uint32_t width, std::uint32_t height,
                    HLXLUTUtilBinder* binder);
  ~HLXLUTUtilLibImpl() override;
  bool ConvertX210toRGB24(const void* source, void* destination) override;
  bool ConvertNV12toRGB24(const void* source, void* destination) override;
  bool IsReady() const { return ready; }

 protected:
  // Rows [begin, end) of a frame; the LUT call's result is the outcome.
  virtual bool ConvertX210Rows(const void* source, void* destination, std::uint32_t begin, std::uint32_t end);
  virtual bool ConvertNV12Rows(const void* source, void* destination, std::uint32_t begin, std::uint32_t end);

  std::uint32_t kind;
  bool fullRange;
  std::uint32_t width, height;
  std::uint32_t rgbOrderSelector = 1;
  HLXLUTUtilBinder* binder;
  void* handle = nullptr;
  bool ready = false;

 private:
  bool SetUp();
};

// The same conversions in row slices on 8 workers of its own; one failed
// slice fails the conversion.
class HLXLUTUtilLibThreadedImpl : public HLXLUTUtilLibImpl {
 public:
  HLXLUTUtilLibThreadedImpl(std::uint32_t kind, bool fullRange, std::uint32_t width, std::uint32_t height,
                            HLXLUTUtilBinder* binder);
  ~HLXLUTUtilLibThreadedImpl() override;
  bool ConvertX210toRGB24(const void* source, void* destination) override;
  bool ConvertNV12toRGB24(const void* source, void* destination) override;

 private:
  bool RunSlices(bool nv12, const void* source, void* destination);
  std::unique_ptr<HLXQueueThread> pool;
};
