#include "control/trelvoxctrl.h"

namespace trelvox {

void CTrelvoxCtrl::OnDraw(CDC*, const CRect&, const CRect&) {}

}  // namespace trelvox
