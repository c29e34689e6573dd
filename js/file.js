/*
 * file.js: tevara.plugins.file, promises over the File plugin's sandboxed file systems. Load it
 * with a <script> after tevara.js. Usable once deviceready has fired.
 *
 * Entries are plain objects as the plugin sends them:
 *   { isFile, isDirectory, name, fullPath, filesystemName, nativeURL }
 * A directory's fullPath ends in "/". Wherever a call takes a `target`, it is an entry or a URL
 * text: "tevfile://localhost/<file system>/<path>" (escaped; toURL() builds it) or, for
 * resolve(), a file:// URL as well.
 *
 *   file.FileError       NOT_FOUND_ERR 1, SECURITY_ERR 2, ABORT_ERR 3, NOT_READABLE_ERR 4,
 *                        ENCODING_ERR 5, NO_MODIFICATION_ALLOWED_ERR 6, INVALID_STATE_ERR 7,
 *                        SYNTAX_ERR 8, INVALID_MODIFICATION_ERR 9, QUOTA_EXCEEDED_ERR 10,
 *                        TYPE_MISMATCH_ERR 11, PATH_EXISTS_ERR 12
 *   file.LocalFileSystem TEMPORARY 0, PERSISTENT 1
 *   file.toURL(entry)    the entry's tevfile:// URL, every path segment percent-escaped
 *
 *   requestFileSystem(type, size = 0)       -> { name, root }   (root: the root's entry)
 *   requestAllFileSystems()                 -> [root entry of every file system]
 *   requestAllPaths()                       -> { applicationDirectory, dataDirectory, ... }
 *   resolve(url)                            -> entry
 *   getFile(directory, path, { create, exclusive } = {})      -> entry
 *   getDirectory(directory, path, { create, exclusive } = {}) -> entry
 *   getParent(target)                       -> entry of the directory holding it
 *   getMetadata(target)                     -> { fullPath, type, name, size, lastModifiedDate }
 *                                              (lastModifiedDate: milliseconds since 1970)
 *   setMetadata(target, metadata)           -> undefined
 *   remove(target), removeRecursively(target) -> undefined
 *   copyTo(source, directory, newName?), moveTo(source, directory, newName?) -> new entry
 *                                              (without newName the source's own name)
 *   readEntries(directory)                  -> [entries]
 *   readAsText(target, encoding = 'UTF-8', start = 0, end = -1)        -> string
 *   readAsDataURL / readAsArrayBuffer / readAsBinaryString(target, start = 0, end = -1)
 *                                           -> string / ArrayBuffer / string (a char per byte)
 *       end -1 reads to the end of the file.
 *   write(target, data, position = 0)       -> count of bytes written. data: a string (written
 *       as UTF-8), an ArrayBuffer, a typed array or DataView (its own bytes only), or a Blob.
 *       The file is cut at `position` first, so what followed it is gone.
 *   truncate(target, size)                  -> the new size
 *   getFreeDiskSpace()                      -> free bytes, a number (0 when unknown)
 *
 * A failed call rejects with the page modules' one error ('tevara/error' of tevara.js): an Error
 * whose `code` is the file error code, whose message names it ("File.getFile: NOT_FOUND_ERR
 * (1)") and whose `nativeMessage` is the plugin's answer. Failures that carry no code (the
 * plugin missing, a text answer, an odd answer) have `code` null. Arguments of the wrong type reject with a TypeError, and a
 * new name holding "?" or "#" with ENCODING_ERR, before anything reaches the plugin: the plugin
 * reads those as the start of a URL's query or fragment and would use a different name.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('file.js needs tevara.js, loaded before it');
        return;
    }

    const MODULE_ID = 'tevara-plugin-file/file';

    tevara.define(MODULE_ID, function (require, exports, module) {
        const exec = require('tevara/exec');
        const base64 = require('tevara/base64');
        const pluginError = require('tevara/error');

        const FileError = Object.freeze({
            NOT_FOUND_ERR: 1,
            SECURITY_ERR: 2,
            ABORT_ERR: 3,
            NOT_READABLE_ERR: 4,
            ENCODING_ERR: 5,
            NO_MODIFICATION_ALLOWED_ERR: 6,
            INVALID_STATE_ERR: 7,
            SYNTAX_ERR: 8,
            INVALID_MODIFICATION_ERR: 9,
            QUOTA_EXCEEDED_ERR: 10,
            TYPE_MISMATCH_ERR: 11,
            PATH_EXISTS_ERR: 12,
        });
        const LocalFileSystem = Object.freeze({ TEMPORARY: 0, PERSISTENT: 1 });
        const ERROR_NAMES = new Map(Object.entries(FileError).map(([name, code]) => [code, name]));

        function nameOfCode(code) {
            return (ERROR_NAMES.get(code) || 'file error') + ' (' + code + ')';
        }

        // The plugin answers failures with a file error code; the bridge and a few commands
        // answer with a text, or nothing.
        function failure(action, answer) {
            return pluginError('File', action, answer, nameOfCode);
        }

        function call(action, args, transform) {
            return new Promise(function (resolve, reject) {
                exec(
                    function (answer) {
                        try {
                            resolve(transform ? transform(answer) : answer);
                        } catch (oddAnswer) {
                            reject(withCode(oddAnswer));
                        }
                    },
                    function (message) {
                        reject(failure(action, message));
                    },
                    'File',
                    action,
                    args
                );
            });
        }

        function isEntry(value) {
            return (
                value !== null &&
                typeof value === 'object' &&
                typeof value.filesystemName === 'string' &&
                typeof value.fullPath === 'string'
            );
        }

        // Every segment escaped: spaces, '%', '#' and non-ASCII names reach the plugin's URL
        // parsing intact and give back the same full path.
        function toURL(entry) {
            if (!isEntry(entry)) {
                throw new TypeError('File: an entry with filesystemName and fullPath is needed');
            }
            const path = entry.fullPath.split('/').map(encodeURIComponent).join('/');
            const separator = path.startsWith('/') || path === '' ? '' : '/';
            return (
                'tevfile://localhost/' + encodeURIComponent(entry.filesystemName) + separator + path
            );
        }

        function urlOf(target) {
            if (typeof target === 'string') {
                return target;
            }
            if (isEntry(target)) {
                return toURL(target);
            }
            throw new TypeError('File: a tevfile URL or an entry is needed, not ' + typeof target);
        }

        function checkName(action, name) {
            if (typeof name !== 'string') {
                throw new TypeError('File.' + action + ': the name must be a string');
            }
            if (/[?#]/.test(name)) {
                throw failure(action, FileError.ENCODING_ERR);
            }
        }

        function checkOffset(action, value, what) {
            if (typeof value !== 'number' || !Number.isInteger(value)) {
                throw new TypeError('File.' + action + ': ' + what + ' must be an integer');
            }
        }

        // Every rejection has a `code`: errors found here, before or after native code, have
        // none to give.
        function withCode(error) {
            if (!('code' in error)) {
                error.code = null;
            }
            return error;
        }

        // Argument errors reject instead of throwing, like every other failure.
        function guarded(body) {
            return function () {
                try {
                    return body.apply(null, arguments);
                } catch (error) {
                    return Promise.reject(withCode(error));
                }
            };
        }

        // Only the flags a caller may set: getFile must not turn into getDirectory.
        function creationOptions(action, options) {
            if (options === undefined || options === null) {
                return { create: false, exclusive: false };
            }
            if (typeof options !== 'object') {
                throw new TypeError('File.' + action + ': options must be an object');
            }
            return { create: Boolean(options.create), exclusive: Boolean(options.exclusive) };
        }

        function lookUp(action) {
            return guarded(function (directory, path, options) {
                checkName(action, path);
                return call(action, [urlOf(directory), path, creationOptions(action, options)]);
            });
        }

        function onTarget(action) {
            return guarded(function (target) {
                return call(action, [urlOf(target)]);
            });
        }

        function transfer(action) {
            return guarded(function (source, directory, newName) {
                const args = [urlOf(source), urlOf(directory)];
                if (newName !== undefined) {
                    checkName(action, newName);
                    args.push(newName);
                }
                return call(action, args);
            });
        }

        // [start, end] of a read; end -1 reads to the end of the file.
        function range(action, start, end) {
            const bounds = [start === undefined ? 0 : start, end === undefined ? -1 : end];
            checkOffset(action, bounds[0], 'start');
            checkOffset(action, bounds[1], 'end');
            return bounds;
        }

        function ranged(action) {
            return guarded(function (target, start, end) {
                return call(action, [urlOf(target)].concat(range(action, start, end)));
            });
        }

        function nothing() {
            return undefined;
        }

        function freeSpace(text) {
            const bytes = Number(text);
            if (typeof text !== 'string' || !/^[0-9]+$/.test(text) || !Number.isFinite(bytes)) {
                throw new Error('File.getFreeDiskSpace: odd answer ' + JSON.stringify(text));
            }
            return bytes;
        }

        function isBlob(value) {
            return typeof Blob === 'function' && value instanceof Blob;
        }

        const write = guarded(function (target, data, position) {
            const url = urlOf(target);
            const at = position === undefined ? 0 : position;
            checkOffset('write', at, 'position');
            if (isBlob(data)) {
                return data.arrayBuffer().then(function (bytes) {
                    return call('write', [url, bytes, at]);
                });
            }
            if (typeof data !== 'string' && !base64.isBinary(data)) {
                throw new TypeError(
                    'File.write: data must be a string, an ArrayBuffer, a typed array or a Blob'
                );
            }
            return call('write', [url, data, at]);
        });

        module.exports = Object.freeze({
            FileError: FileError,
            LocalFileSystem: LocalFileSystem,
            toURL: toURL,

            requestFileSystem: guarded(function (type, size) {
                checkOffset('requestFileSystem', type, 'type');
                const bytes = size === undefined ? 0 : size;
                checkOffset('requestFileSystem', bytes, 'size');
                return call('requestFileSystem', [type, bytes]);
            }),
            requestAllFileSystems: function () {
                return call('requestAllFileSystems', []);
            },
            requestAllPaths: function () {
                return call('requestAllPaths', []);
            },
            resolve: onTarget('resolveLocalFileSystemURI'),
            getFile: lookUp('getFile'),
            getDirectory: lookUp('getDirectory'),
            getParent: onTarget('getParent'),
            getMetadata: onTarget('getFileMetadata'),
            setMetadata: guarded(function (target, metadata) {
                if (metadata === null || typeof metadata !== 'object') {
                    throw new TypeError('File.setMetadata: metadata must be an object');
                }
                return call('setMetadata', [urlOf(target), metadata], nothing);
            }),
            remove: guarded(function (target) {
                return call('remove', [urlOf(target)], nothing);
            }),
            removeRecursively: guarded(function (target) {
                return call('removeRecursively', [urlOf(target)], nothing);
            }),
            copyTo: transfer('copyTo'),
            moveTo: transfer('moveTo'),
            readEntries: onTarget('readEntries'),
            readAsText: guarded(function (target, encoding, start, end) {
                const name = encoding === undefined ? 'UTF-8' : encoding;
                if (typeof name !== 'string') {
                    throw new TypeError('File.readAsText: the encoding must be a string');
                }
                return call(
                    'readAsText',
                    [urlOf(target), name].concat(range('readAsText', start, end))
                );
            }),
            readAsDataURL: ranged('readAsDataURL'),
            readAsArrayBuffer: ranged('readAsArrayBuffer'),
            readAsBinaryString: ranged('readAsBinaryString'),
            write: write,
            truncate: guarded(function (target, size) {
                checkOffset('truncate', size, 'size');
                return call('truncate', [urlOf(target), size]);
            }),
            getFreeDiskSpace: function () {
                return call('getFreeDiskSpace', [], freeSpace);
            },
        });
    });

    tevara.plugins.file = tevara.require(MODULE_ID);
})();
