/*
 * file-opener2.js: tevara.plugins.fileOpener2, the app's files shown in other applications, over
 * the FileOpener2 plugin. Load it with a <script> after tevara.js. Usable once deviceready has
 * fired.
 *
 *   open(path, contentType, { showPreview = true } = {}) -> undefined once something was shown
 *       path:        a path or file:// URL of a file in the app's package or its own folders,
 *                    percent-encoded or not
 *       contentType: a MIME type; '' or undefined takes the type of the path's extension
 *       showPreview: true opens the file in the default application for its type; false offers
 *                    the applications that open the type
 *
 * open() rejects with the page modules' one error ('tevara/error' of tevara.js), whose
 * nativeMessage is { status: "9", message: "File does not exist" } (also for files outside the
 * app's folders) or { status: "9", message: "Could not handle UTI" } (no application opens
 * the type).
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('file-opener2.js needs tevara.js, loaded before it');
        return;
    }

    tevara.define('tevara-plugin-file-opener2/fileOpener2', function (require, exports, module) {
        const call = require('tevara/call');

        module.exports = Object.freeze({
            open: function (path, contentType, options) {
                const args = [path === undefined ? null : path, contentType || ''];
                if (options && options.showPreview !== undefined) {
                    args.push(!!options.showPreview);
                }
                return call('FileOpener2', 'open', args).then(function () {});
            },
        });
    });

    tevara.plugins.fileOpener2 = tevara.require('tevara-plugin-file-opener2/fileOpener2');
})();
