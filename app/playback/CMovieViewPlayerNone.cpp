// The movie view without a playback service linked in: no player.
#include "app/playback/CMovieViewPlayerAdapter.h"

std::unique_ptr<VRMovieViewPlayer> MakeProgramMovieViewPlayer() { return nullptr; }
