#pragma once
// The parameter texts of a stabilisation run: the keypoint and stabiliser
// settings the stabilisation library reads from a YAML file. Three texts for
// the image-only mode 1 and one template each for the hybrid modes 2 and 3,
// into which the clip's rolling-shutter delay goes. Every line ends in CR LF.
#include <cstdint>
#include <string>
#include <string_view>

#include "libs/mediainfo/records/BasicMediaInfo.h"

namespace hlx::optra {

enum class StabTextKind { A, B, C, H2, H3, Empty };

// The text a clip gets in a mode; false for a mode other than 1, 2 or 3.
bool ChooseStabParamText(const BasicCommonInfo& common, std::uint32_t mode, StabTextKind& kind);

// The text of a kind as it is written; the hybrid templates with `delay` in
// place of their placeholder.
std::string StabParamText(StabTextKind kind, std::string_view delay);

// The text of the request; false for a mode other than 1, 2 or 3 (or no
// memory for it). Modes 2 and 3 of a model outside families 1 to 3 give the
// empty text.
bool BuildStabParamText(const BasicCommonInfo& common, const BasicVideoInfo& video, std::uint32_t mode,
                        std::string& text);

// Builds the text and writes it to a new ".yml" file in the work folder.
// True when it was written. `path` is empty when no text was built or no
// name could be made, and names the file otherwise, even when writing it
// failed.
bool WriteStabParamTextFile(const BasicCommonInfo& common, const BasicVideoInfo& video, std::uint32_t mode,
                            std::string& path);

}  // namespace hlx::optra
