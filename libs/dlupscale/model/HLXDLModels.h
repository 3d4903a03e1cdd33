#pragma once
// The generated networks compiled into the upscaler (and its tests).
#include <span>

// The upscaler's network.
std::span<const unsigned char> HLXDLUpscalerModel();
// The tests' echo network: output = modelInput + iso.
std::span<const unsigned char> HLXDLEchoModel();
