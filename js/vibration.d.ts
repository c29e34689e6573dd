/*
 * vibration.d.ts: the types of vibration.js (tevara.plugins.vibration).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.Vibration {
    interface Module {
        /** Resolves at once; vibrates where the system drives a motor. */
        vibrate(): Promise<void>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-vibration/vibration': Vibration.Module;
    }
    interface Plugins {
        vibration: Vibration.Module;
    }
}
