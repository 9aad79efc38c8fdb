// The progress bar the trelvox command draws on standard error when that is a terminal.
#pragma once

#include <string>

namespace trelvox {

// Draws "LABEL[####....] NN%" over the line the cursor is on: 40 cells, as many filled as the
// percentage (0 to 100) says. The caller ends the line when the work is done.
void DrawProgressBar(const std::string& label, int percent);

}  // namespace trelvox
