/*
 * filepicker.js: tevara.plugins.filePicker, one document chosen in the desktop's file dialog,
 * over the FilePicker plugin. Load it with a <script> after tevara.js. Usable once deviceready
 * has fired.
 *
 *   isAvailable()            -> true when the system can show the dialog
 *   pickFile(types, rect)    -> the path of a copy of the chosen document in the app's
 *                               temporary folder (read it with file.js: resolve('file://' + path)).
 *       types: a uniform type identifier ("com.adobe.pdf", "public.image"), an array of them, or
 *              null / undefined for every document ("public.data"). MIME types ("image/png")
 *              are taken as they are.
 *       rect:  { x, y, width, height }, accepted; the dialog is a window of its own.
 *
 * pickFile() rejects with the page modules' one error ('tevara/error' of tevara.js), whose
 * nativeMessage is "canceled" (the user closed the dialog), "not supported" (types of another
 * kind), "your device can't show the file picker" or "could not copy the document".
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('filepicker.js needs tevara.js, loaded before it');
        return;
    }

    tevara.define('tevara-plugin-filepicker/filePicker', function (require, exports, module) {
        const call = require('tevara/call');

        module.exports = Object.freeze({
            isAvailable: function () {
                return call('FilePicker', 'isAvailable', []);
            },
            pickFile: function (types, rect) {
                const args = [types === undefined ? null : types];
                if (rect !== undefined) {
                    args.push(rect);
                }
                return call('FilePicker', 'pickFile', args);
            },
        });
    });

    tevara.plugins.filePicker = tevara.require('tevara-plugin-filepicker/filePicker');
})();
