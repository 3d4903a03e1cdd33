#pragma once
// The YAML sections that the calibration texts and the stabilisation texts
// have in common (keypoint detector, grid, matching, motion-vector checks,
// vector detection, frame stabiliser and thread count), kept once here with
// the values of the calibration texts, and the edits each text makes to
// them. Every section ends in a line feed.
#include <initializer_list>
#include <string>
#include <string_view>

namespace hlx::optra {

inline constexpr std::string_view kParamTextHead = "%YAML:1.0\n---\n";

// "algo: VEKA" and the detector's section.
extern const std::string_view kVekaSection;
// "grid:" with its excluded rectangle.
extern const std::string_view kGridSection;
// "matching:".
extern const std::string_view kMatchingSection;
// "mvc:".
extern const std::string_view kMvcSection;
// "vdet:".
extern const std::string_view kVdetSection;
// "stab:" and "thread:", the same in every text.
extern const std::string_view kStabThreadSections;

// One change to a text, at the first line whose key (the name before its
// colon, after the indent) is `key`.
struct ParamEdit {
  enum Kind {
    kValue,   // the value after "key: " becomes `text`
    kLine,    // the whole line becomes `text` (a renamed key)
    kBefore,  // the lines of `text` go before the line
    kAfter,   // the lines of `text` go after the line
  };
  Kind kind;
  std::string_view key;
  std::string_view text;
};

// Applies the edits in order. A key that is not in the text is a fault of
// the caller's tables: std::logic_error.
void EditParamText(std::string& text, std::initializer_list<ParamEdit> edits);

// `section` with `edits` applied, appended to `out`.
void AppendParamSection(std::string& out, std::string_view section, std::initializer_list<ParamEdit> edits = {});

// `text` with every line feed written as CR LF.
std::string WithCrLf(std::string_view text);

}  // namespace hlx::optra
