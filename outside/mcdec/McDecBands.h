#pragma once
// Splits a picture's rows over a few helper threads and the caller, so the
// copy into the caller's planes, which holds up the next feed, takes a
// fraction of a frame's time. The helpers sleep between pictures (no
// spinning: the decoder's own threads need the processors).
#include <functional>

namespace mcdec {

// Calls work(first, end) for bands of [0, rows) and returns when all are
// done. Runs on the caller alone for small pictures or while another
// stream's picture holds the helpers.
void ForEachBand(int rows, const std::function<void(int first, int end)>& work);

}  // namespace mcdec
