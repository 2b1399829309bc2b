#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// What a theme script may do to its scene. The scene builds these handlers; each holds the scene
// weakly and does nothing once it is gone. Called on the main thread, from inside invokeTick or
// invokePointer, before those return.
struct SceneScriptActions {
    std::function<void(int slot, float x, float y, float z, float w)> setCustom;
    std::function<void(float nx, float ny, float strength)> triggerRipple;
    std::function<void(int count, float x, float y, float spreadX, float spreadY, float strength)>
        spawnParticles;
    std::function<void(const std::string& kind, float nx, float ny, float value, bool drag)> playSound;
};

// A running theme script as the scene drives it (the theme's script sandbox behind it).
// Both calls are made on the main thread and return once the emitted actions are applied.
class SceneScript {
public:
    virtual ~SceneScript() = default;
    virtual void invokeTick(float dt, double time) = 0;
    virtual void invokePointer(float x, float y, bool down, std::string_view kind) = 0;
};

// Starts a script from its source text and the theme's manifest; none when it cannot start.
using SceneScriptFactory = std::function<std::unique_ptr<SceneScript>(
    const std::string& source, const std::string& manifestJSON, SceneScriptActions actions)>;
