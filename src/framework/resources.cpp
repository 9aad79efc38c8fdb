#include "framework/resources.h"

namespace trelvox {

CSize DialogUnitsToPixels(const CDialogTemplate& dialog, int cx, int cy) {
  // The average character cell of the template's font at 96 dots an inch: 6 x 13 pixels for
  // an 8-point face, scaled for other sizes.
  const int cellX = (6 * dialog.fontPoints + 4) / 8;
  const int cellY = (13 * dialog.fontPoints + 4) / 8;
  auto mulDiv = [](int a, int b, int c) { return int((int64_t(a) * b + c / 2) / c); };
  return CSize{mulDiv(cx, cellX, 4), mulDiv(cy, cellY, 8)};
}

}  // namespace trelvox
