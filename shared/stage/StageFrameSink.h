#pragma once

#include <cstdint>
#include <vector>

// Where a stage's finished frames go in place of a window or surface of its own (KDE Plasma, where
// Plasma's wallpaper plugin of ours shows them): each frame as drawn for the screen, the scene with
// its overlay.
class StageFrameSink {
public:
    virtual ~StageFrameSink() = default;
    // One frame: `rgba` is width x height RGBA8 pixels, bottom row first (as OpenGL reads them).
    // Called on the thread that draws (a stage render thread, or the main thread); must not wait: the
    // sink keeps the newest frame and hands it on from a thread of its own.
    virtual void deliver(std::vector<std::uint8_t>&& rgba, int width, int height) = 0;
    // Whether the viewer has not taken the frame delivered last yet, so that a new one would not be
    // shown (asked on the main thread before each frame is drawn); never waits.
    virtual bool framePending() { return false; }
};
