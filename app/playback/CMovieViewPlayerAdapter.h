#pragma once
// The playback service behind the movie view's player seam: where the
// process-wide player is linked in, an adapter over it; otherwise none
// (null), and the view shows stills only.
#include <memory>

#include "app/playback/CMovieViewSeams.h"

namespace hlx::playback {
class VRPlayer;
}

std::unique_ptr<VRMovieViewPlayer> MakeProgramMovieViewPlayer();
// The seam over a player of its own (defined only where the playback
// service is linked in).
std::unique_ptr<VRMovieViewPlayer> MakeMovieViewPlayerOver(hlx::playback::VRPlayer& player);
