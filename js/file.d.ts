/*
 * file.d.ts: the types of file.js (tevara.plugins.file).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.File {
    interface FileErrors {
        readonly NOT_FOUND_ERR: 1;
        readonly SECURITY_ERR: 2;
        readonly ABORT_ERR: 3;
        readonly NOT_READABLE_ERR: 4;
        readonly ENCODING_ERR: 5;
        readonly NO_MODIFICATION_ALLOWED_ERR: 6;
        readonly INVALID_STATE_ERR: 7;
        readonly SYNTAX_ERR: 8;
        readonly INVALID_MODIFICATION_ERR: 9;
        readonly QUOTA_EXCEEDED_ERR: 10;
        readonly TYPE_MISMATCH_ERR: 11;
        readonly PATH_EXISTS_ERR: 12;
    }
    /** The `code` of a failed call's error (null when the failure carried none). */
    type FileErrorCode = FileErrors[keyof FileErrors];

    interface LocalFileSystems {
        readonly TEMPORARY: 0;
        readonly PERSISTENT: 1;
    }

    type Entry = FileEntry;
    /** What toURL() needs of an entry. */
    type EntryLike = Pick<Entry, 'filesystemName' | 'fullPath'>;
    /** An entry, or a "tevfile://localhost/<file system>/<path>" URL. */
    type Target = EntryLike | string;

    interface FileSystem {
        name: string;
        root: Entry;
    }

    /** file:// URLs of the app's folders. */
    interface Paths {
        applicationDirectory: string;
        applicationStorageDirectory: string;
        dataDirectory: string;
        syncedDataDirectory: string;
        documentsDirectory: string;
        cacheDirectory: string;
        tempDirectory: string;
    }

    interface Metadata {
        fullPath: string;
        /** The MIME type; missing when the file system does not know it. */
        type?: string;
        name: string;
        size: number;
        /** Milliseconds since 1970. */
        lastModifiedDate: number;
    }

    interface CreationOptions {
        create?: boolean;
        /** With create: fail when it exists already. */
        exclusive?: boolean;
    }

    interface Module {
        readonly FileError: FileErrors;
        readonly LocalFileSystem: LocalFileSystems;
        /** The entry's tevfile:// URL, every path segment percent-escaped. */
        toURL(entry: EntryLike): string;

        /** type: one of LocalFileSystem, or the index of another of the app's file systems. */
        requestFileSystem(type: number, size?: number): Promise<FileSystem>;
        requestAllFileSystems(): Promise<Entry[]>;
        requestAllPaths(): Promise<Paths>;
        /** url: a tevfile:// or file:// URL. */
        resolve(url: Target): Promise<Entry>;
        getFile(directory: Target, path: string, options?: CreationOptions | null): Promise<Entry>;
        getDirectory(
            directory: Target,
            path: string,
            options?: CreationOptions | null
        ): Promise<Entry>;
        getParent(target: Target): Promise<Entry>;
        getMetadata(target: Target): Promise<Metadata>;
        /** metadata: { "com.apple.MobileBackup": 1 } keeps the file out of backups. */
        setMetadata(target: Target, metadata: Record<string, unknown>): Promise<void>;
        remove(target: Target): Promise<void>;
        removeRecursively(target: Target): Promise<void>;
        /** Without newName the copy keeps the source's name. */
        copyTo(source: Target, directory: Target, newName?: string): Promise<Entry>;
        moveTo(source: Target, directory: Target, newName?: string): Promise<Entry>;
        readEntries(directory: Target): Promise<Entry[]>;
        /** end -1 (the default) reads to the end of the file. */
        readAsText(
            target: Target,
            encoding?: string,
            start?: number,
            end?: number
        ): Promise<string>;
        readAsDataURL(target: Target, start?: number, end?: number): Promise<string>;
        readAsArrayBuffer(target: Target, start?: number, end?: number): Promise<ArrayBuffer>;
        /** A character per byte. */
        readAsBinaryString(target: Target, start?: number, end?: number): Promise<string>;
        /**
         * Cuts the file at `position`, then writes there (a string as UTF-8). Resolves with
         * the count of bytes written.
         */
        write(
            target: Target,
            data: string | ArrayBuffer | ArrayBufferView | Blob,
            position?: number
        ): Promise<number>;
        /** Resolves with the new size. */
        truncate(target: Target, size: number): Promise<number>;
        /** Free bytes; 0 when unknown. */
        getFreeDiskSpace(): Promise<number>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-file/file': File.Module;
    }
    interface Plugins {
        file: File.Module;
    }
}
