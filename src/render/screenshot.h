// Screenshots: the current frame written as a TGA file.
#pragma once

#include <cstddef>

// Writes the current frame as a TGA under path, or under the next free numbered name when path
// exists (Shot000.tga, Shot001.tga, ...). Returns 1.
int MakeScreenshotName(const char* path, int width, int height);

// The name a screenshot of path is written to: path itself, or the next free numbered name when
// path exists (Shot000.tga, Shot001.tga, ...); false when none can be formed.
bool NextScreenshotName(const char* path, char* out, size_t outBytes);
