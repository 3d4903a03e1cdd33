#pragma once
// The debugger-output sink. Silent unless HALVISTA_DEBUG=1, then each text
// goes to stderr. Tests may install a capture to see what was sent.
#include <functional>
#include <string_view>

namespace hlx::debug {

// True when HALVISTA_DEBUG=1 (read once) or a capture is installed.
bool Enabled();

// Sends one text (UTF-8 or UTF-16) to the sink.
void Output(std::string_view text);
void Output(std::u16string_view text);

// Installs a capture that receives every text (UTF-8) regardless of the
// environment; pass an empty function to remove it.
void SetCapture(std::function<void(std::string_view)> capture);

}  // namespace hlx::debug
