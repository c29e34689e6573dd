/*
 * appavailability.js: tevara.plugins.appAvailability over the AppAvailability plugin. Load it
 * with a <script> after tevara.js. Usable once deviceready has fired.
 *
 *   check(url)   -> true when an application is installed that opens `url` (by its scheme:
 *                   "mailto:", "tel:", "myapp://"), false when none is or the text is not a URL
 *
 * Other failures (the plugin missing, say) reject with the page modules' one error
 * ('tevara/error' of tevara.js).
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('appavailability.js needs tevara.js, loaded before it');
        return;
    }

    const SERVICE = 'AppAvailability';

    tevara.define('tevara-plugin-appavailability/appAvailability', function (require, exports, module) {
        const exec = require('tevara/exec');
        const pluginError = require('tevara/error');

        module.exports = Object.freeze({
            check: function (url) {
                return new Promise(function (resolve, reject) {
                    exec(
                        function (available) {
                            resolve(available === true);
                        },
                        function (answer) {
                            // "Not available" comes as a failure that carries false.
                            if (answer === false) {
                                resolve(false);
                            } else {
                                reject(pluginError(SERVICE, 'checkAvailability', answer));
                            }
                        },
                        SERVICE,
                        'checkAvailability',
                        [url]
                    );
                });
            },
        });
    });

    tevara.plugins.appAvailability = tevara.require('tevara-plugin-appavailability/appAvailability');
})();
