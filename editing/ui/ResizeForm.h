// TResizeForm: the size-and-position dialog of Resize, Resample, the numeric
// selection and the border, and the small value dialog of the rotate and
// colour-reduction commands. Both open at the mouse pointer, kept on the
// screen; the numbers and their limits live in TResizeDialogModel.
#pragma once

#include "editing/Geometry.h"
#include "editing/ResizeDialogModel.h"

class QWidget;

namespace lumora {

// Shows the size dialog modally; Cancel gives width = height = -1.
TSizeDialogResult ExecuteResizeForm(QWidget* parent, const TSizeDialogRequest& request);
// Shows a value dialog; the value, or -999 for Cancel.
int ExecuteValueForm(QWidget* parent, const TValueDialogSetup& setup);

} // namespace lumora
