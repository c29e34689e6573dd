/*
 * file-opener2.d.ts: the types of file-opener2.js (tevara.plugins.fileOpener2).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.FileOpener2 {
    interface OpenOptions {
        /** true (the default): the default application; false: a choice of applications. */
        showPreview?: boolean;
    }

    /** The nativeMessage of open()'s error. */
    interface ErrorAnswer {
        status: string;
        message: 'File does not exist' | 'Could not handle UTI';
    }

    interface Module {
        /**
         * path: a path or file:// URL in the app's package or folders. contentType: a MIME
         * type; '' or none takes the type of the path's extension.
         */
        open(path: string, contentType?: string, options?: OpenOptions): Promise<void>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-file-opener2/fileOpener2': FileOpener2.Module;
    }
    interface Plugins {
        fileOpener2: FileOpener2.Module;
    }
}
