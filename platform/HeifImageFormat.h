#pragma once

namespace platform {

// Lets Qt's image readers open HEIF photos (.heic, .heif; libheif), by their name or their content, as
// they open JPEG and PNG. Call before the first picture is read; later calls do nothing.
void useHeifImageFormat();

} // namespace platform
