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
        const callPlugin = require('tevara/call');

        module.exports = Object.freeze({
            open: function (appId) {
                const args = [appId === undefined ? null : appId];
                return callPlugin(SERVICE, 'open', args).then(function () {});
            },
        });
    });

    tevara.plugins.market = tevara.require('tevara-plugin-market/market');
})();
