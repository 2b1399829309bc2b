#pragma once

#include <filesystem>
#include <optional>
#include <vector>

// Image properties read from a file's header through the platform image reader; the picture
// itself is never decoded. Any thread.
struct ThemeImageProbe {
    struct Size {
        int width = 0;
        int height = 0;
    };
    // Size of the container (the first image, or the canvas of an animation).
    Size container;
    // Sizes of the first images, at most `maxImages` of them.
    std::vector<Size> images;

    // None when the file cannot be opened as an image.
    static std::optional<ThemeImageProbe> read(const std::filesystem::path& file, int maxImages);
};
