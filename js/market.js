/*
 * market.js: tevara.plugins.market over the Market plugin. Load it with a <script> after
 * tevara.js. Usable once deviceready has fired.
 *
 *   open(appId)   -> undefined once the page of the application `appId` ("org.gnome.Maps") was
 *                    handed to the software centre; whether it could show it is not reported.
 *                    A missing or null appId rejects with the page modules' one error
 *                    ('tevara/error' of tevara.js), nativeMessage
 *                    "Invalid application id: null was found".
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('market.js needs tevara.js, loaded before it');
        return;
    }

    const SERVICE = 'Market';

    tevara.define('tevara-plugin-market/market', function (require, exports, module) {
        const exec = require('tevara/exec');
        const pluginError = require('tevara/error');

        module.exports = Object.freeze({
            open: function (appId) {
                return new Promise(function (resolve, reject) {
                    exec(
                        function () {
                            resolve();
                        },
                        function (answer) {
                            reject(pluginError(SERVICE, 'open', answer));
                        },
                        SERVICE,
                        'open',
                        [appId === undefined ? null : appId]
                    );
                });
            },
        });
    });

    tevara.plugins.market = tevara.require('tevara-plugin-market/market');
})();
