#pragma once
// The program's GUI settings between runs, under the current user's key
// "Software\Tovin_Inc_IC\Halvista" of the settings store, and the two
// usage-survey values read from the local machine.
//
// Window and pane lengths are held in screen pixels and stored in 96-dpi
// units: loading multiplies by the screen factor, saving divides a copy.
// One-byte switches are stored as 32-bit-number values with one byte of
// data and read through their low byte; doubles are 8-byte binary values.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The main window's placement in the system's 44-byte layout: length,
// flags, show command, minimised and maximised positions, and the normal
// rectangle (left, top, right, bottom), each 32 bits, little-endian.
struct VRWindowPlacement {
  std::uint32_t length = 0;
  std::uint32_t flags = 0;
  std::uint32_t showCmd = 0;
  std::int32_t minX = 0;
  std::int32_t minY = 0;
  std::int32_t maxX = 0;
  std::int32_t maxY = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  static constexpr std::size_t kSize = 44;
  std::array<std::uint8_t, kSize> ToBytes() const;
  static VRWindowPlacement FromBytes(const std::uint8_t* bytes);
  bool operator==(const VRWindowPlacement&) const = default;
};

// The longest text a 260-unit field holds with its terminator.
inline constexpr std::size_t kVRRegistryTextUnits = 259;

struct VRRegistryData {
  VRWindowPlacement MainWindowPos;
  std::int32_t SettingPaneWidth = 0;
  std::int32_t CategorizeListPaneWidth = 0;
  std::int32_t MetaDataPaneHeight = 0;
  std::uint8_t Leftsplitterisshut = 0;
  std::uint8_t Rightsplitterisshut = 0;
  std::uint8_t Metadatasplitterisshut = 0;
  std::int32_t LUTState = 0;
  std::int32_t RATIO = 0;
  std::int32_t WorkingMode = 0;
  std::u16string WorkingFolderPath;
  std::u16string ExportFolderPathImage;
  std::u16string ExportFolderPathVideo;
  std::uint8_t EquirectangularConversion = 1;
  std::uint8_t QuickDevelopment = 0;
  std::int32_t Processor = 0;
  std::int32_t ServeyForOVM = 0;
  std::u16string SurveyCountry;      // local machine "CountryForOVM", never saved
  std::u16string SurveyProgramPath;  // local machine "ExePath", never saved
  std::int32_t ListViewMode = 0;
  std::uint8_t Mode2D = 0;
  std::int32_t ResolutionImage = 0;
  std::int32_t ResolutionImage_SBS = 5;
  std::int32_t QualityImage = 10;
  std::int32_t ResolutionVideo = 0;
  std::int32_t ResolutionVideo_SBS = 5;
  std::int32_t ImageType_Video = 0;
  std::int32_t ImageType_Image = 0;
  std::int32_t ExportMode_SBS = 0;
  std::int32_t ImageType_Video_2D = 0;
  std::int32_t ResolutionVideo_2D = 0;
  std::u16string ExportFormatVideoStr = u"FileFormat_MP4_LUT";
  std::u16string ExportFormatVideoSBSStr = u"FileFormat_MP4_LUT";
  std::u16string ExportFormatVideo2DStr = u"FileFormat_MP4_LUT";
  std::u16string ExportFormatVideo2DTheaterStr = u"FileFormat_MP4_LUT";
  double ExportPerformanceDL = -1.0;
  double ExportPerformanceNotDL = -1.0;
  std::int32_t QualityImage_SBS = 10;
  std::int32_t QualityImage_2D = 10;
  std::int32_t ImageTypeImage_2D = 0;
  std::int32_t ResolutionImage_2D = 0;
  std::int32_t ResolutionImage_2DTheater = 5;
  std::int32_t QualityImage_2DTheater = 10;
  std::int32_t ResolutionVideo_2DTheater = 5;
  bool PerformanceLogEnable = false;  // read only

  bool operator==(const VRRegistryData&) const = default;
};

class VRRegistry {
 public:
  // The screen factors (logical dots per inch / 96, horizontal and
  // vertical); 0 when no screen can be asked. The GUI installs one that asks
  // the screen; without one the factors are 1.
  using ScaleSource = std::function<void(double& horizontal, double& vertical)>;

  static constexpr const char* kUserKey = "Software\\Tovin_Inc_IC\\Halvista";
  static constexpr const char* kSurveyCountryKey = "SOFTWARE\\WOW6432Node\\Tovin_Inc_IC\\QJ Shared";
  static constexpr const char* kSurveyProgramKey = "SOFTWARE\\WOW6432Node\\Tovin_Inc_IC\\Ovimark Shared";

  VRRegistry();
  virtual ~VRRegistry();

  void SetScaleSource(ScaleSource source) { scale_ = std::move(source); }

  // Reads the user values; a missing key changes nothing, a missing value
  // or one of the wrong type or size leaves its field.
  void Load();
  // Reads the two local-machine values.
  void LoadSurveyValues();
  // Writes the user values in one replacement of the settings file. The
  // record itself keeps its screen-pixel values.
  void Save();

  VRRegistryData m_data;

 private:
  void Factors(double& horizontal, double& vertical) const;
  ScaleSource scale_;
};

// The factors of the screen through the GUI layer's scale provider, asked
// at each conversion. Defined in the shell's GUI library.
VRRegistry::ScaleSource ScreenScaleSource();
