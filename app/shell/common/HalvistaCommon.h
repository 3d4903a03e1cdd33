#pragma once
// Static helpers of the shell shared by the panels, dialogs, controllers and
// the export engine: timecode texts, the UTF-8 form of a text, the test for
// a plain decimal number, the user's folders, the checks on an export folder
// and the names of export files. Qt-free; nothing here keeps state but the
// default export folder. Paths are POSIX paths joined with "/".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

struct VRExportQueueItem;
struct MediaFileInfo;
struct SideCarDevelopParams;
class VRAnalyzeClipMetaData;
class VRDiskQueries;

// Checks of CheckExportFolderPath, one bit each.
inline constexpr std::uint32_t kExportFolderNotEmpty = 0x001;
inline constexpr std::uint32_t kExportFolderNotUnc = 0x002;
inline constexpr std::uint32_t kExportFolderNotCdRom = 0x004;
inline constexpr std::uint32_t kExportFolderNotSystemDriveRoot = 0x008;
inline constexpr std::uint32_t kExportFolderNotDriveRoot = 0x010;
inline constexpr std::uint32_t kExportFolderNotSystemFolder = 0x020;
inline constexpr std::uint32_t kExportFolderOutsideCardContents = 0x040;
inline constexpr std::uint32_t kExportFolderWritable = 0x100;
inline constexpr std::uint32_t kExportFolderNotHidden = 0x200;
inline constexpr std::uint32_t kExportFolderNotDesktop = 0x400;
// The checks an export folder the user picks must pass.
inline constexpr std::uint32_t kValidExportFolderChecks = 0x12E;

// The message shown when a picked export folder is refused.
inline constexpr int kExportFolderRefusedMessage = 15;

class HalvistaCommon {
 public:
  // Timecodes. The frame rate R is the nominal rate: the rate itself for
  // scale 1, rate / scale rounded for scales 1000 and 1001, 0 otherwise.
  // Drop-frame counting exists for multiples of 30 frames per second: it
  // skips R / 15 frame numbers (2 at 30, 4 at 60, 8 at 120) at the start of
  // every minute that is not a multiple of ten. For other rates the flag has
  // no effect.
  static std::uint32_t NominalFrameRate(std::uint32_t rate, std::uint32_t scale);
  static std::uint32_t DroppedFramesPerMinute(bool dropFrame, std::uint32_t rate, std::uint32_t scale);
  // "hh:mm:ss:ff" (hours not wrapped at 24); empty when R is 0.
  static std::u16string ConvertFrameToTimecodeText(std::uint32_t frame, bool dropFrame, std::uint32_t rate,
                                                   std::uint32_t scale);
  // Reads "h:m:s:f" (fewer fields allowed, runs of ":" count as one, each
  // field read as a leading decimal integer); 32-bit arithmetic.
  static std::uint32_t ConvertTimecodeTextToFrame(std::u16string_view text, bool dropFrame, std::uint32_t rate,
                                                  std::uint32_t scale);

  // UTF-8 of a UTF-16 text; a lone surrogate becomes U+FFFD.
  static std::string ConvertToUtf8(std::u16string_view text);
  // An optional sign, optionally digits and a point, then at least one
  // digit; ASCII only, nothing around it.
  static bool IsNumericText(std::u16string_view text);

  // The user's folders, from the XDG user directories (else $HOME/Documents
  // and $HOME/Desktop when they exist); empty when unknown.
  static std::u16string GetDocumentsFolder();
  static std::u16string GetDesktopFolder();
  // Documents + "/Tovin/Halvista"; empty when the Documents folder is unknown.
  static std::u16string GetAppDocumentsFolder();
  // True when something exists at the path; else creates the folder with
  // its missing parents (the foundation's code 4 reaches the caller when a
  // folder cannot be made). False for an empty path.
  static bool CreateFolderIfMissing(std::u16string_view path);

  // Export folders.
  static bool CheckExportFolderPath(std::u16string_view path, std::uint32_t checks);
  static bool IsValidExportFolder(std::u16string_view path);
  // IsValidExportFolder, showing message 15 when it is false. Defined in the
  // shell's GUI library (it shows a dialog).
  static bool CheckExportFolderAndWarn(std::u16string_view path);
  // The folder or one of the folders above it is hidden.
  static bool IsInHiddenFolder(std::u16string_view path);
  // Documents + "/Tovin/Halvista", worked out once; empty while the
  // Documents folder is unknown (callers then ask the user).
  static std::u16string GetDefaultExportFolder();

  // Export file names.
  // folder/name.JPG, else folder/name_<n+1>.JPG ... while the path is taken,
  // up to number 1000; `name` and `number` become the ones used. An empty
  // path when every name up to 1000 is taken.
  static std::u16string MakeExportImageName(std::u16string_view folder, std::u16string& name, int& number);
  // The name (number 1) or "name_<number>", trimmed of dots and blanks at
  // both ends, for the first number from `first` on at which nothing exists
  // in the folder under the trimmed name. Empty when every number is taken.
  static std::u16string MakeUniqueFileName(std::u16string_view name, std::u16string_view folder,
                                           std::uint32_t first);
  // folder/candidate + extension for the first free candidate (as above,
  // untrimmed). Empty when every number is taken.
  static std::u16string MakeUniqueFilePath(std::u16string_view folder, std::u16string_view name,
                                           std::uint32_t first, std::u16string_view extension);
  // "name_00000001.DPX": the first frame of a DPX sequence.
  static std::u16string MakeDPXFileName(std::u16string_view name);

  // Name checks for a name the user typed (without its extension).
  // The name, without trailing white space, equals an entry, exactly or
  // ignoring ASCII case.
  static bool IsNameInList(std::u16string_view name, std::vector<std::u16string> list);
  // The name holds an entry of the list or a double quote.
  static bool CheckCtypeName(std::u16string_view name, const std::vector<std::u16string>& list);
  static bool StartsWithDot(CUSharedPtr<CUStringWin> text);
  static bool StartsWithSpace(CUSharedPtr<CUStringWin> text);

  // Name texts.
  // The last non-empty piece between any of the separator characters.
  static std::u16string GetLastToken(std::u16string_view text, std::u16string_view separators);
  static std::u16string ReplaceLastOccurrence(std::u16string_view text, std::u16string_view search,
                                              std::u16string_view replacement);
  // `out` becomes the text, or, when it ends with the suffix, the text
  // without it followed by the replacement (then true).
  static bool ReplaceSuffix(std::u16string_view text, std::u16string& out, std::u16string_view suffix,
                            std::u16string_view replacement);
  static bool EndsWith(std::u16string_view text, std::u16string_view suffix);

  // Conversions between the side-car texts of the per-clip settings, the
  // settings pane's indexes and the raw development's codes; defined in the
  // shell's side-car library. Texts compare exactly; unknown texts and
  // numbers give the first or neutral entry.
  static int ConvertWBTextToEnum(std::u16string_view text);
  static std::u16string ConvertWBEnumToText(int value);
  static int ConvertWBStateTextToEnum(std::u16string_view text);
  static int ConvertISOSettingTextToCode(std::u16string_view text);
  static std::u16string ConvertISOSettingEnumToText(int value);
  static int ConvertGamutTextToEnum(std::u16string_view text);
  static std::u16string ConvertGamutEnumToText(int value);
  static int ConvertGamutTextToColorSpaceCode(std::u16string_view text);
  // The gammas offered with a gamut, in display and in side-car spelling,
  // index for index; empty for an unknown gamut.
  static std::vector<std::u16string> GetGammaDisplayListForGamut(std::u16string_view gamut);
  static std::vector<std::u16string> GetGammaListForGamut(std::u16string_view gamut);
  // Of the side-car spelling.
  static int ConvertGammaTextToGammaCode(std::u16string_view text);
  // The first position of the text; 0 also when it is missing.
  static int IndexOfTextInList(std::u16string_view text, std::vector<std::u16string> list);
  // Empty outside the list.
  static std::u16string TextAtIndexInList(int index, std::vector<std::u16string> list);
  // The brightness slider's position 0 to 600 (300 is 0.0, 0.01 a step).
  static int ConvertBrightnessToIndex(double value);
  // Size divisions 1, 2 or 4.
  static int ConvertRatioValueToEnum(int value);
  static int ConvertMovieResizeModeToSizeDivision(int mode);
  static int NormalizeSizeDivision(int value);
  // "VR" or "3DSBS" for lens classes 1 and 2, "VR" or "2DTheater" for 3.
  static bool IsExportFormatTextOfType(int lensClass, CUSharedPtr<CUStringWin> text);

  // Single values of a clip's side-car; each is false (and leaves its
  // outputs alone) when the value is absent or the side-car is empty.
  using SideCar = CUSharedPtr<VRAnalyzeClipMetaData>;
  // "ExportFormat" (else the older "Export"): side-by-side or 2D theater.
  static bool GetSideCarExportFormat(const SideCar& sideCar, bool& sideBySideOr2D, MediaFileInfo clip);
  // The export's output type (4 to 6, 102 to 105), always written; true when
  // "Crop" is present.
  static bool GetSideCarCrop(const SideCar& sideCar, int& outputType);
  static bool GetSideCarLensMask3DSBS(const SideCar& sideCar, bool& on);
  static bool GetSideCarAutoTiltRoll(const SideCar& sideCar, bool& tilt, bool& roll);
  static bool GetSideCarStatus(const SideCar& sideCar, bool& on);
  static bool GetSideCarResult(const SideCar& sideCar, bool& hasResult);
  static bool GetSideCarResultText(const SideCar& sideCar, std::u16string& text);
  // All eight numeric, or nothing.
  static bool GetSideCarParams(const SideCar& sideCar, double (&params)[8]);
  // 1: not computed ("Result" "0"); 2: no usable parameters; 0: a result.
  static std::int32_t HasSideCarCalibResult(const SideCar& sideCar);
  static bool GetSideCarPanTiltRoll(const SideCar& sideCar, std::int32_t& pan, std::int32_t& tilt,
                                    std::int32_t& roll);
  static bool GetSideCarLensMask(const SideCar& sideCar, bool& on);
  static bool GetSideCarInOutPoint(const SideCar& sideCar, std::u16string& inPoint, std::u16string& outPoint);
  // True when at least one development value was present.
  static bool GetSideCarDevelopParams(const SideCar& sideCar, SideCarDevelopParams& params, std::int64_t& frame);
  static bool GetSideCarSharpness2Status(const SideCar& sideCar, bool& on);
  static bool GetSideCarStabSettings(const SideCar& sideCar, bool& on, std::int32_t& strengthMode,
                                     std::int32_t& detectionMode);
  // A side-car number: leading white space, a decimal floating-point text,
  // locale-free; 0 when it does not read.
  static double ParseSideCarNumber(std::u16string_view text);

  // Export sizes and free space (gigabytes of 10^9 bytes); see
  // VRExportSizeCheck.h. Defined in the shell's export-size library, the
  // check with its warning in the shell's GUI library.
  // True when the queue's estimated files fit on their drives; with
  // `showWarning` the first drive that is too small is named in the
  // disk-space message. The queue must not be empty.
  static bool CalculateExportSizeTotal(const std::vector<VRExportQueueItem>& queue, bool showWarning);
  // The same over the given system queries: the verdict and the message
  // come from one reading of each drive.
  static bool CalculateExportSizeTotal(const std::vector<VRExportQueueItem>& queue, bool showWarning,
                                       VRDiskQueries& queries);
  // The DPX images and WAV files of every entry.
  static double CalculateDPXExportSizeTotal(const std::vector<VRExportQueueItem>& queue);
  // The free space the user may use on the path's drive, less a reserve on
  // the system drive; 0 when it cannot be read.
  static double GetDriveFreeSpaceSize(std::u16string_view path);
  // The path lies on the file system mounted at "/".
  static bool IsOnSystemDrive(std::u16string_view path);
};

// Removes the dots and blanks at the end of the text, then those at its
// start; changes the text in place and returns it.
std::u16string& TrimTrailingDotsAndSpaces(std::u16string& text);
