#pragma once
// The files a stabilisation run exchanges through the work folder: unique
// temporary names, the frame-metadata file that hands the movie's timed
// metadata to the motion merger, and the result CSV with the corrected and
// estimated motion of every processed frame.
#include <string>

class HLXReader;

namespace gorvin {
class IStabilizer;
}

namespace hlx::stab {

// Paths are narrow texts of at most this many characters.
inline constexpr std::size_t kMaxStabPathLength = 259;

// A new name in the work folder with the given extension (".dat", ".csv"):
// an empty placeholder "HLX<number>.tmp" is made and stays, reserving the
// number; the name with the wanted extension is made by its writer. False
// when no placeholder can be made or the name is too long.
bool MakeTemporaryName(const std::string& extension, std::string& path);

// Writes one 272-byte record per frame of the reader into a new ".dat" file
// (each preset to frame number -1 and zeros before the reader fills it) and
// hands back its path. False when the file cannot be made or written or the
// reader cannot give a frame's record; what was written stays (and the path
// is handed back once the file exists).
bool WriteFrameMetadataFile(HLXReader& reader, std::string& path);

// Writes, for each processed frame, the corrected and then the estimated
// motion in degrees ("{}, {}, {}" twice, joined by ",", lines ended by CR
// LF) to the result path with its extension replaced by ".csv". False for
// an empty path, a file that cannot be made or a failed write.
bool WriteResultCsv(gorvin::IStabilizer& stabilizer, const std::string& resultPath);

// The folder part of a path (up to its last "/"; ".", "./", "..", "../"
// are folders themselves), empty when it has none.
std::string FolderOfPath(const std::string& path);

// Makes the folder of a path with its missing parents; true when there is
// nothing to make.
bool MakeFolderOfPath(const std::string& path);

// Opens a file for writing in the work folder's manner: created or
// truncated, mode 0600, never through a link. -1 on failure.
int OpenOutputFile(const std::string& path);

}  // namespace hlx::stab
