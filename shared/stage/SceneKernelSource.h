#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The GLSL 4.30 texts the program holds for the scene kernel "render_stage_kernel".
//
// Binding contract of every scene source: output image 0 (rgba8, written; row 0 is the top of the
// picture); sampler2D units 1 backdrop, 2 sky atlas, 3 water atlas, 4 underwater atlas (linear, clamped,
// sRGB bytes without decoding); uniform block 0 `BgUniforms` and 1 `ParticleUniforms` (std140);
// storage buffers 2 particle instances, 3 koi instances, 4 koi surface bites (std430, read-only).
// Work groups are 16 x 16; the grid covers the output in whole tiles.
//
// A scene body (a ".fx" file, any letter case) is placed between the prelude and the suffix. It
// defines `vec3 evalCustomScene(vec2 baseUv, vec2 fxVUv)` and may use the frame globals `uResolution`
// ... `uCustom7`, `sampleBg`, `sampleAtlas1`, `sampleAtlas2` and the prelude's free functions. A complete
// source starts with its own "#version 430" line and defines `void render_stage_kernel()` (the default
// scene is written over the prelude instead, see assemble). The
// program links every source with a small entry object that declares the work-group size and main().
namespace SceneKernelSource {

std::string_view prelude();
std::string_view suffix();
// The entry object linked with every source.
std::string_view entry();
// The tile test of the particle culling (part of the suffix; compiled alone by the tests).
std::string_view tileCull();

// Whether the file is a scene body: its extension, in lower case, is ".fx".
bool isSceneBody(const std::filesystem::path& file);
// The source to compile for a file with that text: prelude + text + suffix for a scene body; for a
// source of the program's own (builtIn) without a "#version" line of its own, the prelude, the output
// image and the text, which defines the kernel; else the text.
std::string assemble(const std::filesystem::path& file, std::string_view text, bool builtIn = false);

} // namespace SceneKernelSource
