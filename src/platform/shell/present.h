#pragma once
// Bringing the window forward when asked from outside (a second start on the same data folder). Apart
// from the rest of the shell because it needs the X11 headers, whose macros clash with our names.
#include <gtk/gtk.h>

namespace zorv::platform {

// Shows the window if it was minimised, raises it and gives it the focus.
void present_window(GtkWindow* window);

}  // namespace zorv::platform
