/*
 * badge.js: tevara.plugins.badge, the number on the app's icon (docks and task bars show it), as
 * promises over the Badge plugin. Load it with a <script> after tevara.js. Usable once
 * deviceready has fired.
 *
 *   set(count)            -> the count set. count: a number or a text of digits ("5"); the
 *                            plugin reads its whole part, and anything without one sets 0.
 *   get()                 -> the current count
 *   clear()               -> 0
 *   hasPermission()       -> true when the badge may be shown
 *   requestPermission()   -> true when it was granted
 *       (on the desktop a badge needs no permission: both answer true)
 *   configure(config)     -> undefined, once the configuration is handed over. config: any JSON
 *                            value, kept in the app's settings across restarts.
 *   configuration()       -> the configuration last given to configure(), null before any
 *
 * A failed call rejects with the page modules' one error ('tevara/error' of tevara.js): an Error
 * with `code` (null when the answer carries none) and `nativeMessage`, the plugin's answer.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('badge.js needs tevara.js, loaded before it');
        return;
    }

    const SERVICE = 'Badge';

    tevara.define('tevara-plugin-badge/badge', function (require, exports, module) {
        const exec = require('tevara/exec');
        const callPlugin = require('tevara/call');

        function call(action, args) {
            return callPlugin(SERVICE, action, args);
        }

        module.exports = Object.freeze({
            set: function (count) {
                return call('set', [count]);
            },
            get: function () {
                return call('get', []);
            },
            clear: function () {
                return call('clear', []);
            },
            hasPermission: function () {
                return call('check', []);
            },
            requestPermission: function () {
                return call('request', []);
            },
            configure: function (config) {
                // The plugin stores it without answering.
                exec(null, null, SERVICE, 'save', [config === undefined ? null : config]);
                return Promise.resolve();
            },
            configuration: function () {
                return call('load', []);
            },
        });
    });

    tevara.plugins.badge = tevara.require('tevara-plugin-badge/badge');
})();
