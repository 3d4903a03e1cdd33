#pragma once
// The start-up bindings: the libraries the program links receive the paths
// of the outside modules they load at run time (the metadata core, the
// calibration library, the decoders and the raw-movie SDK, the CUDA
// transform library, the colour library and its two profiles). They run
// once per process; a library that is missing makes its initialisation
// fail, which nothing reads.
#include <string>
#include <string_view>

// What the bindings found, kept only so that they run once.
struct VRStartupBindingRecord {
  bool done = false;
  bool metadataCore = false;        // the metadata front end's initialisation
  bool calibrationPathBuilt = false;
  bool calibrationExists = false;   // the calibration library's file exists
  bool opticalTransform = false;    // the optical transform's initialisation
  bool stabParamCreator = false;    // the stabilisation-parameter creator's
  bool jpegLibrary = false;         // the JPEG library's
};

// The initialisations the bindings hand the paths to; the program's are
// the libraries' own entry points (VRLibraryBindingTargets), tests record.
class VRStartupBindingTargets {
 public:
  virtual ~VRStartupBindingTargets() = default;
  virtual bool InitializeMXK(const char16_t* corePath) = 0;
  virtual bool InitializeOptraDLL(const char16_t* calibrationLibraryPath) = 0;
  virtual bool InitializeStabParamCreator(const char16_t* avcDecoderPath, const char16_t* hevcDecoderPath,
                                          const char16_t* rawSdkPath) = 0;
  virtual bool SetOptraCUDADLLFilepath(const char16_t* path) = 0;
  virtual bool InitializeJPEGLib(const char16_t* colorLibraryPath, const char16_t* srgbProfilePath,
                                 const char16_t* adobeRgbProfilePath) = 0;
};

// The libraries' own entry points.
VRStartupBindingTargets& VRLibraryBindingTargets();

// "<folder>/lib<name>.so" for a library (extension ".so"), else
// "<folder>/<name><extension>"; empty when the folder is empty.
std::u16string VRModulePathIn(std::string_view folder, std::string_view name, std::string_view extension);

// Runs the bindings with modules from `folder` into `record`, unless the
// record is already done. Always true.
bool RunStartupBindings(VRStartupBindingRecord& record, std::string_view folder, VRStartupBindingTargets& targets);

// The program's bindings: its own folder, the libraries' entry points and
// one record for the process. Always true.
bool RunStartupBindings();
