// Writes a few small zip packs into the folder named on the command line: seeds for fuzz_zip_pack.
#include "tests/themes/ZipFixtures.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    auto entry = [](std::string name, std::string data, bool deflate) {
        zipfix::Entry e;
        e.name = std::move(name);
        e.data = std::move(data);
        e.deflate = deflate;
        return e;
    };
    zipfix::Archive theme;
    zipfix::Entry top = entry("lake/", "", false);
    top.unixMode = 040755;
    theme.entries = {top, entry("lake/theme.json", R"({"id": "lake"})", true),
                     entry("lake/bg_4k.jpg", std::string(300, 'j'), true)};
    zipfix::writeTo(folder / "theme.zip", zipfix::build(theme));

    zipfix::Archive commented = theme;
    commented.comment = "a comment";
    commented.entries[1].centralExtra = zipfix::zip64Extra({14, 12});
    zipfix::writeTo(folder / "comment-zip64-extra.zip", zipfix::build(commented));

    zipfix::Archive descriptor;
    zipfix::Entry streamed = entry("a.txt", "hello hello hello", true);
    streamed.flags = 8;
    streamed.localUncompressedSize = 0xFFFFFFFF;
    streamed.uncompressedSize = 0xFFFFFFFF;
    streamed.centralExtra = zipfix::zip64Extra({17});
    descriptor.entries = {streamed};
    zipfix::writeTo(folder / "descriptor.zip", zipfix::build(descriptor));
    return 0;
}
