/*
 * badge.d.ts: the types of badge.js (tevara.plugins.badge).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.Badge {
    interface Module {
        /** count: a number or a text of digits; its whole part is set. Resolves with it. */
        set(count: number | string): Promise<number>;
        get(): Promise<number>;
        /** Resolves with 0. */
        clear(): Promise<number>;
        hasPermission(): Promise<boolean>;
        requestPermission(): Promise<boolean>;
        /** config: any JSON value, kept across restarts. */
        configure(config?: unknown): Promise<void>;
        /** The value last given to configure(), null before any. */
        configuration(): Promise<unknown>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-badge/badge': Badge.Module;
    }
    interface Plugins {
        badge: Badge.Module;
    }
}
