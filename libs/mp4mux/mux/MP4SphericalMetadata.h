#pragma once
// How the picture is laid out, for headsets and 3D displays: the
// stereoscopic-3D box with the spherical video box or a pixel aspect box in
// the video sample entry, or the RDF/XML of the first spherical video
// metadata version in a uuid box of the video track, chosen by image type.
#include <cstdint>
#include <string>

class MP4BoxBytes;

// Bytes the image type adds to the video sample entry after colr: 94 (st3d
// and sv3d), 29 (st3d and pasp) or 0.
uint32_t StereoscopicBoxesSize(uint32_t imageType);

// Appends those boxes; returns the bytes written. The pasp spacing is the
// pixel aspect pair; a pair with a 0 writes a 16-byte "free" box instead.
uint32_t WriteStereoscopicBoxes(MP4BoxBytes& out, uint32_t imageType, uint32_t aspectH, uint32_t aspectV);

// The complete uuid box (size, type, identifier, XML) for image types 2, 3
// and 101; empty for any other type or a text that does not fit.
std::string MakeSphericalUuidBox(uint32_t imageType, uint32_t viewWidth, uint32_t viewHeight);

// The identifier of the spherical video uuid box.
extern const uint8_t kSphericalUuid[16];
