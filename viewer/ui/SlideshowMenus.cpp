// The slideshow commands of the viewer.
#include "viewer/ui/WebForm.h"

namespace lumora {

void TWebForm::BuildSlideshowMenus() {}

} // namespace lumora
