#pragma once

#include <gtk/gtk.h>

namespace Platform {

// The application's window the user works in, to parent dialogs on; nullptr when the process
// runs no GTK application or it shows no window. Main thread only.
GtkWindow* activeApplicationWindow();

} // namespace Platform
