#pragma once
// The built-in filter graph (CLSID_FilterGraph) and its steady reference
// clock.
//
// The graph holds its filters, connects pins directly (it never inserts
// filters), and changes the filters' states downstream first, so every
// filter is ready before the one feeding it starts. Pause counts as done
// once every renderer holds a sample (or has reached the end of its
// stream); until then state changes answer S_FALSE and GetState
// VFW_S_STATE_INTERMEDIATE. Seeking goes to the renderers, which pass it
// upstream to the pin that answers; a seek with a new current position
// restarts stream time at 0, also while running. The current position is
// the graph's own: the sought position plus the stream time played since
// (by the reference clock, frozen while paused, none while stopped), in the
// current time format (whole frames, or media time), never past the stop
// position. The events of the
// filters are queued for GetEvent; EC_COMPLETE is queued once, when every
// renderer has ended its stream. The graph never posts: when it queues an
// event and a window has been named, it calls the program's notify
// callback.
#include "platform/dshow/Interfaces.h"

namespace hlx::dshow {

// Adds the layer's classes (the filter graph and the filter mapper) to this
// module's built-in table; calling it again changes nothing.
void RegisterBuiltInClasses();

// A new graph, for tests and for the built-in table.
CUnknown* CreateFilterGraph(IUnknown* outer, HRESULT* result);

// Reference time in 100-ns units from the steady clock.
REFERENCE_TIME SteadyClockNow();

}  // namespace hlx::dshow
