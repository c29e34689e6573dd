/*
 * filepicker.d.ts: the types of filepicker.js (tevara.plugins.filePicker).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.FilePicker {
    /** Accepted; the dialog is a window of its own. */
    interface Rect {
        x: number;
        y: number;
        width: number;
        height: number;
    }

    interface Module {
        isAvailable(): Promise<boolean>;
        /**
         * types: uniform type identifiers ("com.adobe.pdf") or MIME types; none for every
         * document. Resolves with the path of a copy in the app's temporary folder; the
         * error's nativeMessage is "canceled" when the user closed the dialog.
         */
        pickFile(types?: string | string[] | null, rect?: Rect): Promise<string>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-filepicker/filePicker': FilePicker.Module;
    }
    interface Plugins {
        filePicker: FilePicker.Module;
    }
}
