/*
 * Defines the destructors of the four parameter records out of line, so their members are
 * destroyed by code compiled here alone.
 */
#include "app/moviekit/FBCMovieKitInitParams.h"

FBCMovieKitMovieImagePixelConverterTaskInitParam::~FBCMovieKitMovieImagePixelConverterTaskInitParam() = default;
FBCMovieKitMovieOptraIFTaskInitParam::~FBCMovieKitMovieOptraIFTaskInitParam() = default;
FBCMovieKitDLUpscaleTaskInitParam::~FBCMovieKitDLUpscaleTaskInitParam() = default;
VRExportMultiplexerInitParam::~VRExportMultiplexerInitParam() = default;
