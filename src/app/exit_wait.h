#pragma once

#include <chrono>

namespace velmora {

// The longest the exit waits for what is still under way once the last window has gone.
inline constexpr std::chrono::milliseconds exitWaitBound{2000};

// What the process finishes before it exits. First every script file the user asked to save is
// written, however long that takes: the text is nowhere else once the window is gone. Then,
// within one bound shared by both, every server session ends with the protocol's quit, and the
// work still running on the global thread pool (checksums being computed, files being written)
// ends. A transfer operation still running was asked to stop as its dialog went, and its hashing
// looks at that before each read, so both normally end well within the bound. Returns whether
// the thread pool is idle: when it is not, destroying the application would wait for it without
// limit.
bool finishBeforeExit(std::chrono::milliseconds bound = exitWaitBound);

} // namespace velmora
