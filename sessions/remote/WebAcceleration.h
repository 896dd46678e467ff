// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the remote tabs' web views composite on the graphics processor: only where the
// display's OpenGL is drawn by one. A software renderer (Mesa's llvmpipe, softpipe or swrast, as
// under Xvfb or in a virtual machine without 3D) would composite the page a second time on the
// processor (under Xvfb the first remote frame came later that way); there the page draws in
// software, straight into the frames the window shows.
//
//   bool gpu = WebAcceleration::hardware(glRenderer);   // "" when no OpenGL context could be made
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace brivane::WebAcceleration {

inline bool hardware(std::string_view renderer) {
    if (renderer.empty()) return false;
    std::string lower(renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"})
        if (lower.find(software) != std::string::npos) return false;
    return true;
}

}  // namespace brivane::WebAcceleration
