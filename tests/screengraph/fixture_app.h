#pragma once
// A small Flutter app on disk: five screens, two dialogs and two sheets with calls between them,
// and the files and folders the walk must pass over (generated sources, test and platform folders,
// a folder thirteen levels down, a link back to the root).
#include <filesystem>

namespace zorv::screengraph {

void write_fixture_app(const std::filesystem::path& root);

}  // namespace zorv::screengraph
