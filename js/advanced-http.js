/*
 * advanced-http.js: tevara.plugins.http, promises over the native HTTP client (service
 * "CordovaHttpPlugin"). Load it with a <script> after tevara.js. Usable once deviceready has fired.
 *
 *   sendRequest(url, options = {}) -> { status, url, headers, data }
 *       options: method ('get'; also post, put, patch, delete, head, options, upload, download),
 *       data, serializer ('urlencoded'; 'json', 'utf8' with data { text }, 'raw' with an
 *       ArrayBuffer or typed array, 'multipart' with a FormData of strings and Blobs),
 *       headers (name to text), timeout (seconds), followRedirect (true),
 *       responseType ('text'; 'json' parses it, 'arraybuffer' and 'blob' give the bytes),
 *       id (a request id for abort; one is made when none is given)
 *       upload: filePath (a file: URL or an array of them) and name (field names);
 *       download: filePath (where to write it) answers { status, url, headers, file }.
 *   get / delete / head / options(url, options), post / put / patch(url, data, options),
 *   uploadFile(url, filePaths, names, options), downloadFile(url, filePath, options)
 *   setServerTrustMode('default' | 'legacy' | 'nocheck' | 'pinned')
 *   setClientAuthMode('none' | 'buffer', { rawPkcs: ArrayBuffer, pkcsPassword })
 *   abort(id) -> { aborted }
 *
 * The promise of a request also has `id` and `abort()`.
 *
 * A failure rejects with the page modules' one error ('tevara/error' of tevara.js): an Error
 * whose `code` is the answer's status (the HTTP status, or -1 other, -2 TLS, -3 host not found,
 * -4 timed out, -5 unsupported URL, -8 aborted, 500 a local failure) and whose `nativeMessage`
 * is the plugin's answer { status, error, url, headers }.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('advanced-http.js needs tevara.js, loaded before it');
        return;
    }

    const MODULE_ID = 'tevara-plugin-advanced-http/http';
    const SERVICE = 'CordovaHttpPlugin';

    tevara.define(MODULE_ID, function (require, exports, module) {
        const exec = require('tevara/exec');
        const base64 = require('tevara/base64');
        const pluginError = require('tevara/error');

        let nextId = 1;

        function failure(action, answer) {
            const error = pluginError('Http', action, answer);
            if (answer !== null && typeof answer === 'object' && typeof answer.status === 'number') {
                error.code = answer.status;
                error.message =
                    'Http.' + action + ': ' + answer.status +
                    (typeof answer.error === 'string' ? ' ' + answer.error : '');
            }
            return error;
        }

        function call(action, args, transform) {
            return new Promise(function (resolve, reject) {
                exec(
                    function (answer) {
                        try {
                            resolve(transform ? transform(answer) : answer);
                        } catch (oddAnswer) {
                            reject(oddAnswer);
                        }
                    },
                    function (answer) {
                        reject(failure(action, answer));
                    },
                    SERVICE,
                    action,
                    args
                );
            });
        }

        function bytesOf(value) {
            if (value instanceof ArrayBuffer) return value;
            if (ArrayBuffer.isView(value)) {
                return value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength);
            }
            throw new TypeError('Http: raw data must be an ArrayBuffer or a typed array');
        }

        function responseOf(responseType) {
            return function (answer) {
                if (answer === null || typeof answer !== 'object' || typeof answer.data !== 'string') {
                    return answer;
                }
                if (responseType === 'json') {
                    answer.data = answer.data === '' ? null : JSON.parse(answer.data);
                } else if (responseType === 'arraybuffer' || responseType === 'blob') {
                    const buffer = base64.toArrayBuffer(answer.data);
                    answer.data = responseType === 'blob' ? new Blob([buffer]) : buffer;
                }
                return answer;
            };
        }

        // A FormData of strings and Blobs as the plugin's four parallel arrays.
        async function multipartOf(formData) {
            const parts = { buffers: [], names: [], fileNames: [], types: [] };
            for (const [name, value] of formData.entries()) {
                const isFile = typeof value !== 'string';
                const buffer = isFile
                    ? await value.arrayBuffer()
                    : new TextEncoder().encode(value).buffer;
                parts.buffers.push(base64.fromArrayBuffer(buffer));
                parts.names.push(name);
                parts.fileNames.push(isFile ? value.name || 'blob' : null);
                parts.types.push(isFile ? value.type || 'application/octet-stream' : null);
            }
            return parts;
        }

        function sendRequest(url, options) {
            const opts = options || {};
            const id = opts.id === undefined ? 'request-' + nextId++ : String(opts.id);
            const method = String(opts.method || 'get').toLowerCase();
            const headers = opts.headers || {};
            const timeout = opts.timeout === undefined ? 60 : Number(opts.timeout);
            const follow = opts.followRedirect === undefined ? true : Boolean(opts.followRedirect);
            const responseType = opts.responseType || 'text';
            const serializer = opts.serializer || 'urlencoded';
            const plain = ['text', 'json'].includes(responseType) ? responseType : 'base64';
            const promise = (async function () {
                if (typeof url !== 'string') {
                    throw new TypeError('Http: the URL must be a string');
                }
                switch (method) {
                    case 'post':
                    case 'put':
                    case 'patch': {
                        let data = opts.data === undefined ? {} : opts.data;
                        if (serializer === 'raw') data = bytesOf(data);
                        if (serializer === 'multipart') data = await multipartOf(data);
                        return call(method, [url, data, serializer, headers, timeout, timeout,
                            follow, plain, id], responseOf(responseType));
                    }
                    case 'get':
                    case 'delete':
                    case 'head':
                    case 'options':
                        return call(method, [url, headers, timeout, timeout, follow, plain, id],
                            responseOf(responseType));
                    case 'upload': {
                        const files = [].concat(opts.filePath);
                        const names = [].concat(opts.name);
                        return call('uploadFiles', [url, headers, files, names, timeout, timeout,
                            follow, plain, id], responseOf(responseType));
                    }
                    case 'download':
                        return call('downloadFile', [url, headers, String(opts.filePath), timeout,
                            timeout, follow, id]);
                    default:
                        throw new TypeError('Http: no such method ' + method);
                }
            })();
            promise.id = id;
            promise.abort = function () {
                return abort(id);
            };
            return promise;
        }

        function withData(method) {
            return function (url, data, options) {
                return sendRequest(url, Object.assign({}, options, { method: method, data: data }));
            };
        }

        function withoutData(method) {
            return function (url, options) {
                return sendRequest(url, Object.assign({}, options, { method: method }));
            };
        }

        function abort(id) {
            return call('abort', [String(id)]);
        }

        module.exports = Object.freeze({
            sendRequest: sendRequest,
            get: withoutData('get'),
            delete: withoutData('delete'),
            head: withoutData('head'),
            options: withoutData('options'),
            post: withData('post'),
            put: withData('put'),
            patch: withData('patch'),
            uploadFile: function (url, filePaths, names, options) {
                return sendRequest(url, Object.assign({}, options,
                    { method: 'upload', filePath: filePaths, name: names }));
            },
            downloadFile: function (url, filePath, options) {
                return sendRequest(url, Object.assign({}, options,
                    { method: 'download', filePath: filePath }));
            },
            setServerTrustMode: function (mode) {
                return call('setServerTrustMode', [String(mode)]);
            },
            setClientAuthMode: function (mode, options) {
                const opts = options || {};
                const raw = opts.rawPkcs === undefined ? null : bytesOf(opts.rawPkcs);
                return call('setClientAuthMode',
                    [String(mode), null, raw, opts.pkcsPassword === undefined ? '' : String(opts.pkcsPassword)]);
            },
            abort: abort,
        });
    });

    tevara.plugins.http = tevara.require(MODULE_ID);
})();
