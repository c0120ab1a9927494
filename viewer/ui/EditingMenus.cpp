// The editing commands of the viewer: point operations, filters, histogram and
// analysis, with the filter dialog.
#include "viewer/ui/WebForm.h"

namespace lumora {

void TWebForm::BuildEditingMenus() {}

} // namespace lumora
