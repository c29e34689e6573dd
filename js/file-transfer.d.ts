/*
 * file-transfer.d.ts: the types of file-transfer.js (tevara.plugins.fileTransfer).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.FileTransfer {
    interface FileTransferErrors {
        readonly FILE_NOT_FOUND_ERR: 1;
        readonly INVALID_URL_ERR: 2;
        readonly CONNECTION_ERR: 3;
        readonly ABORT_ERR: 4;
        readonly NOT_MODIFIED_ERR: 5;
    }
    type FileTransferErrorCode = FileTransferErrors[keyof FileTransferErrors];

    /** A file of the app: a tevfile:// or file:// URL, an absolute path, or an entry. */
    type AppFile = string | { nativeURL: string };

    interface Progress {
        lengthComputable: boolean;
        loaded: number;
        total: number;
    }

    interface DownloadOptions {
        /** Values: a string, a number or an array of them. */
        headers?: Record<string, string | number | Array<string | number>>;
        trustAllHosts?: boolean;
        onProgress?: (event: Progress) => void;
    }

    interface UploadOptions extends DownloadOptions {
        /** The form field of the file; 'file'. */
        fileKey?: string;
        /** 'image.jpg'. */
        fileName?: string;
        /** 'image/jpeg'. */
        mimeType?: string;
        /** Extra form fields; "__cookie" becomes the Cookie header. */
        params?: Record<string, string>;
        /** 'POST'. */
        httpMethod?: string;
        chunkedMode?: boolean;
    }

    interface UploadResult {
        response: string;
        headers: Record<string, string>;
        bytesSent: number;
        responseCode: number;
    }

    /** The nativeMessage of a failed transfer's error; its code is `code`. */
    interface ErrorAnswer {
        code: FileTransferErrorCode;
        source: string;
        target: string;
        http_status?: number;
        body?: string;
    }

    /** A transfer: the promise of its result, with its id. */
    type Transfer<Result> = Promise<Result> & {
        /** Missing when the arguments were wrong: the transfer is rejected already. */
        readonly id?: string;
        /** Rejects the transfer with ABORT_ERR. */
        abort(): void;
    };

    interface Module {
        readonly FileTransferError: FileTransferErrors;
        upload(source: AppFile, server: string, options?: UploadOptions): Transfer<UploadResult>;
        /** Resolves with the written file's entry ({} when the File plugin is missing). */
        download(
            source: string,
            target: AppFile,
            options?: DownloadOptions
        ): Transfer<FileEntry | Record<string, never>>;
        abort(id: string): void;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-file-transfer/file-transfer': FileTransfer.Module;
    }
    interface Plugins {
        fileTransfer: FileTransfer.Module;
    }
}
