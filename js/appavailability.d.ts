/*
 * appavailability.d.ts: the types of appavailability.js (tevara.plugins.appAvailability).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.AppAvailability {
    interface Module {
        /** True when an installed application opens `url` ("mailto:", "myapp://"). */
        check(url: string): Promise<boolean>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-appavailability/appAvailability': AppAvailability.Module;
    }
    interface Plugins {
        appAvailability: AppAvailability.Module;
    }
}
