// Start-up help: reading the system's font configuration is the largest single cost of the
// first text layout. Starting it on a background task lets it overlap with building the window.
#pragma once

namespace vellmore::app {

// Starts loading the font configuration in the background, where the platform has one to load.
void warmUpFonts();

} // namespace vellmore::app
