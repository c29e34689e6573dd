/*
 * device.d.ts: the types of device.js (window.device).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.Device {
    /** The Device plugin's dictionary. */
    interface Info {
        manufacturer: string;
        model: string;
        platform: string;
        version: string;
        uuid: string;
        tevara: string;
        isVirtual: boolean;
    }

    /** Filled before deviceready; a member stays null when the plugin did not give it. */
    interface Device {
        /** True once the plugin has answered with a dictionary. */
        readonly available: boolean;
        readonly manufacturer: string | null;
        readonly model: string | null;
        readonly platform: string | null;
        readonly version: string | null;
        readonly uuid: string | null;
        readonly tevara: string | null;
        readonly isVirtual: boolean | null;
        /** Asks the plugin again; does not change window.device. */
        getInfo(
            success?: ((info: Info) => void) | null,
            fail?: ((error: PluginError) => void) | null
        ): void;
    }

    interface Module {
        device: Device;
        /** Takes an answer of the plugin into `device`; returns the problems found. */
        takeInfo(info: unknown): string[];
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-device/device': Device.Module;
    }
}

declare var device: Tevara.Device.Device;
