/*
 * safariviewcontroller.js: tevara.plugins.safariViewController, a browser sheet over the app,
 * over the SafariViewController plugin. Load it with a <script> after tevara.js. Usable once
 * deviceready has fired.
 *
 *   isAvailable()            -> true when the system can show the sheet
 *   show(options, onEvent)   -> undefined once the sheet is open. onEvent(name), when given,
 *                               hears each of the sheet's events:
 *                                 'opened'   the sheet is shown (or, hidden, loading unseen)
 *                                 'loaded'   its first page finished loading, or failed to
 *                                 'closed'   the user closed it with Done; no event follows
 *                               A later show() takes over the events of the sheet shown before.
 *       options: {
 *         url                          required; http: or https: only
 *         hidden: false                load the page without showing anything
 *         barColor, controlTintColor   "#RRGGBB": the bar's background, its button's text
 *         tintColor                    stands in for controlTintColor
 *         animated, transition, enterReaderModeIfAvailable
 *                                      accepted; the desktop's window manager presents the
 *                                      sheet its own way, and there is no reader mode
 *       }
 *   hide()                   -> undefined once any sheet is gone ('closed' is not sent)
 *
 * The page in the sheet has data of its own (cookies and storage, gone with the sheet) and no
 * bridge to the app. show() rejects with the page modules' one error ('tevara/error' of
 * tevara.js), whose nativeMessage is "url can't be empty", "url must start with http or https"
 * or "bad url".
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('safariviewcontroller.js needs tevara.js, loaded before it');
        return;
    }

    const SERVICE = 'SafariViewController';

    tevara.define('tevara-plugin-safariviewcontroller/safariViewController', function (require, exports, module) {
        const exec = require('tevara/exec');
        const pluginError = require('tevara/error');
        const callPlugin = require('tevara/call');

        function call(action, args) {
            return callPlugin(SERVICE, action, args);
        }

        function show(options, onEvent) {
            return new Promise(function (resolve, reject) {
                exec(
                    function (message) {
                        const name = message && message.event;
                        if (name === 'opened') {
                            resolve();
                        }
                        if (typeof onEvent === 'function') {
                            onEvent(name);
                        }
                    },
                    function (answer) {
                        reject(pluginError(SERVICE, 'show', answer));
                    },
                    SERVICE,
                    'show',
                    [options === undefined ? null : options]
                );
            });
        }

        module.exports = Object.freeze({
            isAvailable: function () {
                return call('isAvailable', []);
            },
            show: show,
            hide: function () {
                return call('hide', []).then(function () {});
            },
        });
    });

    tevara.plugins.safariViewController = tevara.require(
        'tevara-plugin-safariviewcontroller/safariViewController'
    );
})();
