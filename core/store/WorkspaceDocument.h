// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The product's own workspace file: one JSON document, either plain or inside a ZIP package
// ("mimetype" stored first, then "document.json"). Packages are recognised by content.
#include <filesystem>
#include <string>

#include "core/store/DocState.h"

namespace brivane {

inline constexpr const char* kWorkspaceMimeType = "application/vnd.brivane.document";

// Reads a workspace file's bytes into a new state of format `brivane` at `path`.
DocPtr readWorkspaceDocument(const std::string& bytes, const std::filesystem::path& path);

// The bytes to store for `state` at `path`: a package when the extension is "brvz", else plain JSON.
std::string writeWorkspaceDocument(const DocState& state, const std::filesystem::path& path);

// "brvz", "brivane", … in lower case, without the dot.
std::string lowerExtension(const std::filesystem::path& path);

// The name a workspace takes from its file: the file name without its extension, as valid UTF-8
// (a file name need not be text, but the name is written into the workspace).
std::string nameFromPath(const std::filesystem::path& path);

}  // namespace brivane
