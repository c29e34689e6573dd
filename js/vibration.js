/*
 * vibration.js: tevara.plugins.vibration over the Vibration plugin. Load it with a <script>
 * after tevara.js. Usable once deviceready has fired.
 *
 *   vibrate()   -> undefined, at once. The device vibrates briefly where it has a motor the
 *                  system drives (Linux phones with feedbackd); elsewhere nothing happens, and
 *                  the plugin does not say which.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('vibration.js needs tevara.js, loaded before it');
        return;
    }

    tevara.define('tevara-plugin-vibration/vibration', function (require, exports, module) {
        const exec = require('tevara/exec');
        module.exports = Object.freeze({
            vibrate: function () {
                exec(null, null, 'Vibration', 'vibrate', []);
                return Promise.resolve();
            },
        });
    });

    tevara.plugins.vibration = tevara.require('tevara-plugin-vibration/vibration');
})();
