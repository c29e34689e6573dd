/*
 * Finds the active window through the process's default application; the type check covers a null
 * one too.
 */
#include "Platform/GtkActiveWindow.hpp"

namespace Platform {

GtkWindow* activeApplicationWindow() {
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application)
               ? gtk_application_get_active_window(GTK_APPLICATION(application))
               : nullptr;
}

} // namespace Platform
