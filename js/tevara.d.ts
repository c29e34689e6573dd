/*
 * tevara.d.ts: the types of tevara.js, for pages written in TypeScript.
 *
 * tevara.js and the page modules are plain scripts, so their types are global too: the
 * variable `tevara` and the namespace `Tevara`. Put this file, and the .d.ts of every page
 * module the page loads, in the page's compilation (tsconfig.json "files", or
 * /// <reference path="..."/>). Each page module's .d.ts adds its module to Tevara.Modules
 * (what tevara.require(id) gives back) and its object to Tevara.Plugins (tevara.plugins).
 * A page that defines modules of its own adds them the same way:
 *
 *   declare namespace Tevara { interface Modules { 'my-app/store': MyStore } }
 */

declare namespace Tevara {
    /** The status numbers of native answers. */
    interface CallbackStatus {
        readonly NO_RESULT: 0;
        readonly OK: 1;
        readonly CLASS_NOT_FOUND_EXCEPTION: 2;
        readonly ILLEGAL_ACCESS_EXCEPTION: 3;
        readonly INSTANTIATION_EXCEPTION: 4;
        readonly MALFORMED_URL_EXCEPTION: 5;
        readonly IO_EXCEPTION: 6;
        readonly INVALID_ACTION: 7;
        readonly JSON_EXCEPTION: 8;
        readonly ERROR: 9;
    }

    /**
     * The one error page modules reject with (or hand their fail callbacks). Its message is
     * "<service>.<action>: " and what native code said.
     */
    interface PluginError extends Error {
        /** The number the answer carries (the answer itself, or its "code"); null when none. */
        code: number | null;
        /** The answer as it came: each module says what its plugin answers. */
        nativeMessage: unknown;
    }

    /**
     * tevara.require('tevara/exec'): runs a native plugin action. `success` gets the answers
     * with status OK (one argument per part of an answer in several parts), `fail` every other
     * answer; both are optional. ArrayBuffers and typed arrays at the top level of `args`
     * travel as binary data.
     */
    interface Exec {
        <Answers extends unknown[] = unknown[], Failures extends unknown[] = unknown[]>(
            success: ((...answers: Answers) => void) | null | undefined,
            fail: ((...failures: Failures) => void) | null | undefined,
            service: string,
            action: string,
            args?: readonly unknown[] | null
        ): void;

        // Called by native code only.
        /** Delivers one answer; returns the commands queued meanwhile as batch text. */
        nativeCallback(
            callbackId: string,
            status: number,
            message: unknown,
            keepCallback: boolean | number,
            flag?: number
        ): string;
        /** Runs a native script; returns the commands queued meanwhile as batch text. */
        nativeEvalAndFetch(fn: () => void): string;
        /** Returns and clears the queued commands as batch text ("" when none). */
        nativeFetchMessages(): string;
        /** A Base64 part of a large binary answer, ahead of its callback. */
        nativeBinaryPart(callbackId: string, data: string): void;
        /** The scripts that follow come after this many replies to the page's messages. */
        nativeReplies(count: number): void;
    }

    /** tevara.require('tevara/base64'). */
    interface Base64 {
        /** Base64 (padded, no line breaks) of the bytes. */
        fromArrayBuffer(data: ArrayBuffer | ArrayBufferView): string;
        /** A new ArrayBuffer of the Base64 text; throws on malformed text. */
        toArrayBuffer(text: string): ArrayBuffer;
        isBinary(value: unknown): value is ArrayBuffer | ArrayBufferView;
    }

    /** tevara.require('tevara/error'): makes the one error of page modules. */
    type MakeError = (
        service: string,
        action: string,
        answer?: unknown,
        nameOfCode?: (code: number) => string
    ) => PluginError;

    /**
     * tevara.require('tevara/call'): the promise form of exec. Resolves with the OK answer
     * (the array of its parts for an answer in several parts), rejects with a PluginError.
     * `Answer` is what the caller knows the plugin answers.
     */
    type Call = <Answer = unknown>(
        service: string,
        action: string,
        args?: readonly unknown[] | null
    ) => Promise<Answer>;

    /** The modules tevara.require knows by id; page modules and apps add theirs. */
    interface Modules {
        'tevara/exec': Exec;
        'tevara/base64': Base64;
        'tevara/error': MakeError;
        'tevara/call': Call;
    }

    type ModuleId = keyof Modules;

    /** The module of each id: a misspelt id does not compile. */
    type Require = <Id extends ModuleId>(id: Id) => Modules[Id];

    /** What a module factory gets as its third argument. */
    interface Module {
        readonly id: string;
        exports: unknown;
    }

    type Factory = (require: Require, exports: Record<string, unknown>, module: Module) => void;

    /** The page modules' objects: each page module's .d.ts adds its own. */
    interface Plugins {}

    /** The global `tevara`. */
    interface Bridge {
        /** Registers a module; its factory runs once, on first require. */
        define(id: string, factory: Factory): void;
        require: Require;
        plugins: Plugins;
        callbackStatus: CallbackStatus;
        /**
         * Dispatches a CustomEvent on document: `data` is its detail and its members are
         * copied onto the event. It goes on a later task unless bNoDetach is true.
         */
        fireDocumentEvent(type: string, data?: unknown, bNoDetach?: boolean): void;
        /** Dispatches such an event on window, before returning. */
        fireWindowEvent(type: string, data?: unknown): void;
        /**
         * Holds deviceready back until the returned function is called (or 5 seconds passed);
         * `name` says in the console who held it too long.
         */
        holdDeviceReady(name?: string): () => void;
    }

    /**
     * A file or directory as the File plugin describes it; plugins that write files (file
     * transfers, downloads) answer with one too. A directory's fullPath ends in "/".
     */
    interface FileEntry {
        isFile: boolean;
        isDirectory: boolean;
        name: string;
        fullPath: string;
        filesystemName: string;
        nativeURL: string;
    }

    /** An event of tevara.fireDocumentEvent / fireWindowEvent that carries data. */
    type DataEvent<Data extends object> = CustomEvent<Data> & Readonly<Data>;
}

declare var tevara: Tevara.Bridge;

/** The document events of the bridge and of the host's life cycle. */
interface DocumentEventMap {
    deviceready: CustomEvent<null>;
    pause: CustomEvent<null>;
    resume: CustomEvent<null>;
    resign: CustomEvent<null>;
    active: CustomEvent<null>;
}
