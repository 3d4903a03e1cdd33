#pragma once
// The one place that says where outside libraries (decoders, the raw-movie
// SDK and its companions, device lists, the encoder host) are loaded from:
// the program's own folder, unless a test points it elsewhere (the build's
// bin folder, or a folder of fake libraries it built).
#include <string>
#include <string_view>

// The folder outside libraries load from, without a trailing slash; the
// program's folder by default (empty when the system does not tell).
std::string VROutsideLibraryFolder();
// Replaces the folder (an absolute path); an empty folder restores the
// program's folder. Safe on any thread; loads already made keep their path.
void VRSetOutsideLibraryFolder(std::string_view folder);
// "<folder>/lib<Name>.so" for a library given without prefix and suffix.
std::string VROutsideLibraryPath(std::string_view name);

// Start-up: the encoder host offers its software HEVC device (libx265 on
// the CPU) beside any GPU, so that the HEVC formats can be made on a machine
// without one. A switch the user set already (0 keeps it off) is left alone.
// Before the first load of the host: it reads the switch when it is made.
void VROfferSoftwareHEVCEncoder();
