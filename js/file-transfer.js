/*
 * file-transfer.js: tevara.plugins.fileTransfer, promises over the FileTransfer plugin. Load it
 * with a <script> after tevara.js. Usable once deviceready has fired.
 *
 * Sources and targets are files of the app: a tevfile:// URL, a file:// URL or an absolute path
 * inside the app's folders (an entry of file.js works too: its nativeURL is used).
 *
 *   fileTransfer.FileTransferError  FILE_NOT_FOUND_ERR 1, INVALID_URL_ERR 2,
 *                                   CONNECTION_ERR 3, ABORT_ERR 4, NOT_MODIFIED_ERR 5
 *
 *   upload(source, server, options = {}) -> transfer, a promise of
 *       { response, headers, bytesSent, responseCode }
 *       options: fileKey ('file'), fileName ('image.jpg'), mimeType ('image/jpeg'),
 *       params (extra form fields; "__cookie" becomes the Cookie header), headers (name to a
 *       string, a number or an array of them; a "Content-Type" sends the file's bytes alone
 *       instead of a form), httpMethod ('POST'), trustAllHosts (false), chunkedMode (true),
 *       onProgress(event)
 *   download(source, target, options = {}) -> transfer, a promise of the file's entry
 *       options: headers, trustAllHosts (false), onProgress(event)
 *   abort(id)
 *
 * A transfer has `id` and `abort()`; aborting rejects it with ABORT_ERR. onProgress gets
 * { lengthComputable, loaded, total } as bytes move.
 *
 * A failed transfer rejects with the page modules' one error ('tevara/error' of tevara.js): an
 * Error whose `code` is the transfer error code and whose `nativeMessage` is the plugin's error
 * object { code, source, target, http_status, body } (the last two when a response or a local
 * failure told them). Arguments of the wrong type reject with a TypeError before anything
 * reaches the plugin.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('file-transfer.js needs tevara.js, loaded before it');
        return;
    }

    const MODULE_ID = 'tevara-plugin-file-transfer/file-transfer';

    tevara.define(MODULE_ID, function (require, exports, module) {
        const exec = require('tevara/exec');
        const pluginError = require('tevara/error');

        const FileTransferError = Object.freeze({
            FILE_NOT_FOUND_ERR: 1,
            INVALID_URL_ERR: 2,
            CONNECTION_ERR: 3,
            ABORT_ERR: 4,
            NOT_MODIFIED_ERR: 5,
        });
        const ERROR_NAMES = new Map(
            Object.entries(FileTransferError).map(([name, code]) => [code, name])
        );
        function nameOfCode(code) {
            return (ERROR_NAMES.get(code) || 'transfer error') + ' (' + code + ')';
        }

        let nextId = 1;
        function newId() {
            return 'transfer-' + Date.now().toString(36) + '-' + nextId++;
        }

        function fileArgument(action, value, what) {
            if (value !== null && typeof value === 'object' && typeof value.nativeURL === 'string') {
                return value.nativeURL;
            }
            if (typeof value !== 'string') {
                throw new TypeError('FileTransfer.' + action + ': the ' + what + ' must be a string');
            }
            return value;
        }

        function checkOptions(action, options) {
            if (options === undefined) {
                return {};
            }
            if (options === null || typeof options !== 'object') {
                throw new TypeError('FileTransfer.' + action + ': options must be an object');
            }
            if (options.onProgress !== undefined && typeof options.onProgress !== 'function') {
                throw new TypeError('FileTransfer.' + action + ': onProgress must be a function');
            }
            return options;
        }

        // Runs the action; progress answers go to onProgress, the final one settles the promise.
        function start(action, id, args, onProgress) {
            const promise = new Promise(function (resolve, reject) {
                exec(
                    function (answer) {
                        const isProgress =
                            answer !== null &&
                            typeof answer === 'object' &&
                            typeof answer.lengthComputable === 'boolean' &&
                            'loaded' in answer;
                        if (isProgress) {
                            if (onProgress) {
                                onProgress(answer);
                            }
                            return;
                        }
                        resolve(answer);
                    },
                    function (answer) {
                        reject(pluginError('FileTransfer', action, answer, nameOfCode));
                    },
                    'FileTransfer',
                    action,
                    args
                );
            });
            promise.id = id;
            promise.abort = function () {
                abort(id);
            };
            return promise;
        }

        function rejected(error) {
            const promise = Promise.reject(error);
            promise.abort = function () {};
            return promise;
        }

        function upload(source, server, options) {
            try {
                const opts = checkOptions('upload', options);
                const id = newId();
                return start(
                    'upload',
                    id,
                    [
                        fileArgument('upload', source, 'source'),
                        fileArgument('upload', server, 'server URL'),
                        opts.fileKey === undefined ? null : opts.fileKey,
                        opts.fileName === undefined ? null : opts.fileName,
                        opts.mimeType === undefined ? null : opts.mimeType,
                        opts.params === undefined ? null : opts.params,
                        Boolean(opts.trustAllHosts),
                        opts.chunkedMode === undefined ? true : Boolean(opts.chunkedMode),
                        opts.headers === undefined ? null : opts.headers,
                        id,
                        opts.httpMethod === undefined ? 'POST' : String(opts.httpMethod),
                    ],
                    opts.onProgress
                );
            } catch (error) {
                return rejected(error);
            }
        }

        function download(source, target, options) {
            try {
                const opts = checkOptions('download', options);
                const id = newId();
                return start(
                    'download',
                    id,
                    [
                        fileArgument('download', source, 'source URL'),
                        fileArgument('download', target, 'target'),
                        Boolean(opts.trustAllHosts),
                        id,
                        opts.headers === undefined ? null : opts.headers,
                    ],
                    opts.onProgress
                );
            } catch (error) {
                return rejected(error);
            }
        }

        function abort(id) {
            exec(null, null, 'FileTransfer', 'abort', [String(id)]);
        }

        module.exports = Object.freeze({
            FileTransferError: FileTransferError,
            upload: upload,
            download: download,
            abort: abort,
        });
    });

    tevara.plugins.fileTransfer = tevara.require(MODULE_ID);
})();
