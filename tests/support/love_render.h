// Drawing strings with a BMFont descriptor in LÖVE (the `love` 11 engine), on an X server
// of the test's own, and reading back what the engine drew.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/sheet_run.h"

namespace glyphgrid::testing {

/// A string and where the top-left of its first line goes on the canvas.
struct PlacedText {
    std::string text;  ///< UTF-8; a line feed starts a new line
    int x = 0;
    int y = 0;
};

/// What one start of LÖVE gave.
struct LoveResult {
    bool ok = false;
    std::string problem;  ///< why there is no image, one line
    std::string log;      ///< everything love wrote to its standard output and error
    Image image;          ///< the canvas read back, top row first
};

/// Whether an executable is on the PATH.
bool ProgramOnPath(const std::string& name);

/// Copies the descriptor `fnt` and the page files its `page` records name (beside it) into a
/// game folder made under `work`, with a script that loads the font with nearest filtering,
/// prints each text in white at its integer position on a width x height canvas cleared to
/// opaque black, and writes the canvas back as a PNG; then runs `love` on the X display
/// `display`, stopped after `timeoutSeconds`. `work` also gets love's log and its data folder.
LoveResult RenderWithLove(const std::filesystem::path& work, const std::string& display,
                          const std::filesystem::path& fnt, int width, int height,
                          const std::vector<PlacedText>& texts, int timeoutSeconds = 600);

}  // namespace glyphgrid::testing
