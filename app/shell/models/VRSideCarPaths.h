#pragma once
// The side-car beside a clip: the clip's file name with ".XML" appended.
#include <string>
#include <string_view>

inline constexpr std::u16string_view kSideCarSuffix = u".XML";

// The clip's side-car path.
inline std::u16string SideCarPathOfClip(std::u16string_view clipPath) {
  return std::u16string(clipPath) + std::u16string(kSideCarSuffix);
}

// The clip path of a side-car path: only the final ".XML" goes, so a folder
// whose name holds ".XML" stays as it is.
inline std::u16string ClipPathOfSideCar(std::u16string_view sideCarPath) {
  if (sideCarPath.size() >= kSideCarSuffix.size() &&
      sideCarPath.substr(sideCarPath.size() - kSideCarSuffix.size()) == kSideCarSuffix)
    sideCarPath.remove_suffix(kSideCarSuffix.size());
  return std::u16string(sideCarPath);
}
