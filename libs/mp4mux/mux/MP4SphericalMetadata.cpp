/*
 * Describes the picture layout of a track in one of two ways, picked by image type. Types 1, 4, 5,
 * 6 and 100 get binary boxes for the video sample entry, while types 2, 3 and 101 get an XML text
 * in a uuid box; the two sets do not overlap, and other types get neither. LayoutOf drives both
 * the size function and the writer of the binary boxes, so the space reserved matches the bytes
 * written. Box sizes are constants that include nested boxes, so they must change together with
 * the fields.
 */
#include "libs/mp4mux/mux/MP4SphericalMetadata.h"

#include "libs/mp4mux/mux/MP4BoxBytes.h"
#include "platform/text/Text.h"

// Has external linkage only because the header above declares it extern; a const at namespace
// scope would otherwise be local to this source.
const uint8_t kSphericalUuid[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                    0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};

namespace {

constexpr uint8_t kStereoMono = 0;
// st3d stereo mode values: 0 is mono, 2 is left-right.
constexpr uint8_t kStereoLeftRight = 2;

// Full boxes start with 12 bytes (size, type, version and flags), plain boxes with 8. So st3d is
// 12 + 1, prhd is 12 + 3 * 4 and equi is 12 + 4 * 4.
constexpr uint32_t kSt3dSize = 13;
// 8 of its own header, 13 for svhd and 60 for proj.
constexpr uint32_t kSv3dSize = 81;
constexpr uint32_t kSvhdSize = 13;
// 8 of its own header, 24 for prhd and 28 for equi.
constexpr uint32_t kProjSize = 60;
constexpr uint32_t kPrhdSize = 24;
constexpr uint32_t kEquiSize = 28;
constexpr uint32_t kPaspSize = 16;

// A quarter of the full width cut away on each side: the middle 180 degrees.
constexpr uint32_t kHalfSphereBound = 0x40000000;

// The text never reaches this size: the box area is 1024 bytes, of which the
// text may take 1000.
constexpr size_t kXmlBufferSize = 1024;
constexpr size_t kXmlTextLimit = 1000;

enum class Boxes { kNone, kSphere, kAspect };

struct Layout {
  Boxes boxes;
  uint8_t stereoMode;
};

// Types 1 and 100 share the spherical boxes and differ in stereo mode alone. The mode returned
// with kNone is never written.
Layout LayoutOf(uint32_t imageType) {
  switch (imageType) {
    case 1:
      return {Boxes::kSphere, kStereoLeftRight};
    case 4:
    case 5:
    case 6:
      return {Boxes::kAspect, kStereoLeftRight};
    case 100:
      return {Boxes::kSphere, kStereoMono};
    default:
      return {Boxes::kNone, kStereoMono};
  }
}

uint32_t WriteSt3d(MP4BoxBytes& out, uint8_t stereoMode) {
  out.FullBox(kSt3dSize, "st3d", 0, 0);
  out.U8(stereoMode);
  return kSt3dSize;
}

// Nesting exists only through the sizes: sv3d covers everything below it, and proj covers prhd and
// equi. The boxes must therefore be appended in this order, and the returned size already counts
// the children.
uint32_t WriteSv3d(MP4BoxBytes& out) {
  out.Box(kSv3dSize, "sv3d");
  out.FullBox(kSvhdSize, "svhd", 0, 0);
  out.U8(0);  // metadata_source: empty string
  out.Box(kProjSize, "proj");
  out.FullBox(kPrhdSize, "prhd", 0, 0);
  out.U32(0);  // pose_yaw_degrees
  out.U32(0);  // pose_pitch_degrees
  out.U32(0);  // pose_roll_degrees
  out.FullBox(kEquiSize, "equi", 0, 0);
  out.U32(0);                 // projection_bounds_top
  out.U32(0);                 // projection_bounds_bottom
  // Bounds are fractions of 2^32, so 0x40000000 is 0.25 from the left and, on the next line, 0.25
  // from the right. Top and bottom stay 0, which keeps the full height.
  out.U32(kHalfSphereBound);  // projection_bounds_left
  out.U32(kHalfSphereBound);  // projection_bounds_right
  return kSv3dSize;
}

uint32_t WritePasp(MP4BoxBytes& out, uint32_t h, uint32_t v) {
  // The filler box is as long as pasp, so StereoscopicBoxesSize can answer without knowing the
  // aspect pair.
  if (h == 0 || v == 0) {
    out.Box(kPaspSize, "free");
    out.U32(1);
    out.U32(1);
    return kPaspSize;
  }
  out.Box(kPaspSize, "pasp");
  out.U32(h);  // hSpacing
  out.U32(v);  // vSpacing
  return kPaspSize;
}

struct PanoValues {
  const char* stereoMode;
  // 64 bits wide, so doubling a 32-bit width or height cannot overflow.
  uint64_t fullWidth, fullHeight, croppedWidth, croppedHeight, croppedLeft, croppedTop;
};

bool PanoValuesOf(uint32_t imageType, uint64_t w, uint64_t h, PanoValues& out) {
  switch (imageType) {
    case 2:
      // The size passed in is that of one eye, and two are stacked: 1920x1080 gives a full picture
      // of 1920x2160. Type 3 takes the size as already covering both.
      out = {"top-bottom", w, 2 * h, w, 2 * h, 0, 0};
      return true;
    case 3:
      out = {"top-bottom", w, h, w, h, 0, 0};
      return true;
    case 101:
      // The view is the middle half of a panorama twice as wide: width 1920 gives a full width of
      // 3840 and a left edge of 3840 / 4 = 960, leaving 960 on the right as well.
      out = {"mono", 2 * w, h, w, h, 2 * w / 4, 0};
      return true;
    default:
      return false;
  }
}

}  // namespace

uint32_t StereoscopicBoxesSize(uint32_t imageType) {
  switch (LayoutOf(imageType).boxes) {
    case Boxes::kSphere:
      return kSt3dSize + kSv3dSize;
    case Boxes::kAspect:
      return kSt3dSize + kPaspSize;
    case Boxes::kNone:
      break;
  }
  return 0;
}

uint32_t WriteStereoscopicBoxes(MP4BoxBytes& out, uint32_t imageType, uint32_t aspectH, uint32_t aspectV) {
  const Layout layout = LayoutOf(imageType);
  switch (layout.boxes) {
    case Boxes::kSphere:
      return WriteSt3d(out, layout.stereoMode) + WriteSv3d(out);
    case Boxes::kAspect:
      return WriteSt3d(out, layout.stereoMode) + WritePasp(out, aspectH, aspectV);
    case Boxes::kNone:
      break;
  }
  return 0;
}

std::string MakeSphericalUuidBox(uint32_t imageType, uint32_t viewWidth, uint32_t viewHeight) {
  PanoValues v;
  // An empty string means no box, both here and when the text does not fit.
  if (!PanoValuesOf(imageType, viewWidth, viewHeight, v)) return {};
  char text[kXmlBufferSize];
  const bool formatted = hlx::text::FormatBounded(
      text, sizeof text,
      "<?xml version=\"1.0\"?>"
      "<rdf:SphericalVideo xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
      "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">"
      "<GSpherical:Spherical>true</GSpherical:Spherical>"
      "<GSpherical:Stitched>true</GSpherical:Stitched>"
      "<GSpherical:StitchingSoftware>Halvista</GSpherical:StitchingSoftware>"
      "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"
      "<GSpherical:StereoMode>%s</GSpherical:StereoMode>"
      "<GSpherical:FullPanoWidthPixels>%llu</GSpherical:FullPanoWidthPixels>"
      "<GSpherical:FullPanoHeightPixels>%llu</GSpherical:FullPanoHeightPixels>"
      "<GSpherical:CroppedAreaImageWidthPixels>%llu</GSpherical:CroppedAreaImageWidthPixels>"
      "<GSpherical:CroppedAreaImageHeightPixels>%llu</GSpherical:CroppedAreaImageHeightPixels>"
      "<GSpherical:CroppedAreaLeftPixels>%llu</GSpherical:CroppedAreaLeftPixels>"
      "<GSpherical:CroppedAreaTopPixels>%llu</GSpherical:CroppedAreaTopPixels>"
      "</rdf:SphericalVideo>",
      v.stereoMode, static_cast<unsigned long long>(v.fullWidth), static_cast<unsigned long long>(v.fullHeight),
      static_cast<unsigned long long>(v.croppedWidth), static_cast<unsigned long long>(v.croppedHeight),
      static_cast<unsigned long long>(v.croppedLeft), static_cast<unsigned long long>(v.croppedTop));
  if (!formatted) return {};
  const std::string_view xml(text);
  if (xml.size() >= kXmlTextLimit) return {};
  // 4 bytes of size, 4 of type and 16 of identifier; the XML follows without a terminating zero.
  // The replacements below have exactly the length they overwrite, so the header stays 24 bytes.
  std::string box(24, '\0');
  MP4BoxBytes::StoreU32(reinterpret_cast<uint8_t*>(box.data()), static_cast<uint32_t>(24 + xml.size()));
  box.replace(4, 4, "uuid");
  box.replace(8, 16, reinterpret_cast<const char*>(kSphericalUuid), 16);
  box.append(xml);
  return box;
}
