#include "platform/shell/present.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace zorv::platform {

void present_window(GtkWindow* window) {
  // A window manager that prevents focus stealing lets a window forward only with a recent time of
  // the user's; the server's time now stands for the start that asked.
  guint32 time = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window)); w && GDK_IS_X11_WINDOW(w))
    time = gdk_x11_get_server_time(w);
#endif
  gtk_window_present_with_time(window, time);
}

}  // namespace zorv::platform
