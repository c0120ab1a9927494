// The geometry and compositing commands of the viewer: rotate, resize, crop,
// borders, text marks, colour reduction, red eye and masks.
#include "viewer/ui/WebForm.h"

namespace lumora {

void TWebForm::BuildGeometryMenus() {}

} // namespace lumora
