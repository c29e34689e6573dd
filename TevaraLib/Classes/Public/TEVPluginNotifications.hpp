/*
 * Defines the notification names once for posters and observers, so that both use the same text.
 * As inline constants they can be included in many source files and still be one object each.
 */
#pragma once

// Notifications the framework posts through Platform::NotificationCenter.
inline constexpr char TEVPluginHandleOpenURLNotification[] = "TEVPluginHandleOpenURLNotification";
inline constexpr char TEVPluginHandleOpenURLWithAppSourceAndAnnotationNotification[] =
    "TEVPluginHandleOpenURLWithAppSourceAndAnnotationNotification";
// TEVPlugin subscribes with its web view as the sender, so a reset must be posted with that web
// view to reach the plugin.
inline constexpr char TEVPluginResetNotification[] = "TEVPluginResetNotification";
inline constexpr char TEVPageDidLoadNotification[] = "TEVPageDidLoadNotification";
inline constexpr char TEVViewWillAppearNotification[] = "TEVViewWillAppearNotification";
inline constexpr char TEVViewDidAppearNotification[] = "TEVViewDidAppearNotification";
inline constexpr char TEVViewWillDisappearNotification[] = "TEVViewWillDisappearNotification";
inline constexpr char TEVViewDidDisappearNotification[] = "TEVViewDidDisappearNotification";
inline constexpr char TEVViewWillLayoutSubviewsNotification[] =
    "TEVViewWillLayoutSubviewsNotification";
inline constexpr char TEVViewDidLayoutSubviewsNotification[] =
    "TEVViewDidLayoutSubviewsNotification";
inline constexpr char TEVViewWillTransitionToSizeNotification[] =
    "TEVViewWillTransitionToSizeNotification";
