#pragma once

// Small vector records of 32-bit floats used by the scene and its GPU records.
struct SceneFloat2 {
    float x = 0, y = 0;
};

struct SceneFloat3 {
    float x = 0, y = 0, z = 0;
};

// One vec4 lane of a std140/std430 block: 16 bytes, 16-byte aligned.
struct alignas(16) SceneFloat4 {
    float x = 0, y = 0, z = 0, w = 0;
};

static_assert(sizeof(SceneFloat4) == 16 && alignof(SceneFloat4) == 16);
