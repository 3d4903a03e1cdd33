#pragma once
// Fixture clips that ffmpeg makes from generated input (lavfi sources such
// as testsrc2 or sine, and at most one file the test wrote), kept in a cache
// folder of the build: a test process that asks for a clip made before by
// the same command and the same ffmpeg gets a copy of it without starting
// ffmpeg. CTest gives every test the folder in HLX_CLIP_CACHE (the build's
// clip-cache folder); without it, as in a test program started by hand, the
// clip is made where it is asked for, as before.
#include <string>

namespace hlx::testtools {

// Makes `output` by running the ffmpeg found along PATH with `arguments`
// followed by the quoted output path, through the shell (so `arguments` are
// shell words: fixed options, quoted where needed; nothing that reads a
// file). True when ffmpeg succeeded and the file is in place; false with
// ffmpeg's messages (standard output and error) or the reason in `log`.
//
// With a cache folder, the clip is looked for there under a name made of
// the arguments, the output's extension (ffmpeg picks a format from it when
// none is given) and ffmpeg's path, size and modification time; when it is
// missing ffmpeg makes it into a temporary file there, renamed into place
// once whole, so two processes making the same clip at once each end with
// a whole file. A failed run leaves nothing in the cache. The clip is then
// copied to `output`.
bool MakeGeneratedClip(const std::string& arguments, const std::string& output, std::string* log = nullptr);

// Makes `output` as MakeGeneratedClip does from arguments that also read
// one input file, which `{input}` in `arguments` stands for (the file's
// quoted path is put in its place). The cache entry is named after the
// file's bytes, not its path: the same scene written by another test
// process, at a path of its own, is the same entry.
bool MakeClipFromFile(const std::string& arguments, const std::string& input, const std::string& output,
                      std::string* log = nullptr);

// The cache folder of this process (HLX_CLIP_CACHE), empty without one.
std::string ClipCacheFolder();

}  // namespace hlx::testtools
