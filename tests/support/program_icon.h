// The icon a packaged program's frame and windows take, drawn by the system and compared with the
// application's Mac icon.
#pragma once

#include <string>

// The program's icon shows the colours of `colourIcon` ('icl4' 128) where the mask of `iconList`
// ('ICN#' 128) is set, and the background elsewhere, over two backgrounds.
void ExpectProgramIcon(const std::string& program, const std::string& colourIcon, const std::string& iconList);
