/*
 * Swaps one process-wide mode atomically and later restores it, so nested guards must end in
 * reverse order.
 */
#include "app/foundation/CUSetErrorModeCaller.h"

#include <atomic>

namespace {
std::atomic<std::uint32_t> g_errorMode{0};
}

CUSetErrorModeCaller::CUSetErrorModeCaller(std::uint32_t mode) : m_previousMode(g_errorMode.exchange(mode)) {}

CUSetErrorModeCaller::~CUSetErrorModeCaller() { g_errorMode.store(m_previousMode); }

std::uint32_t CUSetErrorModeCaller::CurrentMode() { return g_errorMode.load(); }
