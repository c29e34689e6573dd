/*
 * statusbar.js: tevara.plugins.StatusBar, the bar along the top of the app's window. Load it
 * with a <script> after tevara.js.
 *
 *   StatusBar.isVisible
 *       Whether the bar shows. Known at deviceready (the module holds it back until the
 *       plugin's first answer) and kept current.
 *   window event 'statusbarchange'
 *       The bar was hidden or shown after the page started; event.visible says which.
 *   window event 'statusTap'
 *       The user tapped (clicked) the bar where it has no button.
 *   StatusBar.overlaysWebView(overlay)
 *       true: the web view runs under the bar; false: it starts below the bar, and the band
 *       behind the bar takes the background colour.
 *   StatusBar.styleDefault(), styleLightContent() (also styleBlackTranslucent(),
 *   styleBlackOpaque())
 *       Dark or light text on the bar.
 *   StatusBar.backgroundColorByName(name)
 *       One of black, darkGray, lightGray, white, gray, red, green, blue, cyan, yellow, magenta,
 *       orange, purple, brown, clear; other names change nothing.
 *   StatusBar.backgroundColorByHexString(hex)
 *       '#RRGGBB'; a text that is shorter or has no hash sign changes nothing.
 *   StatusBar.hide(), StatusBar.show()
 *
 * The commands resolve once sent (the plugin answers none of them); they reject with an Error
 * (code, nativeMessage; 'tevara/error') for an argument of the wrong type, or when the bridge
 * is missing.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.holdDeviceReady !== 'function') {
        console.error('statusbar.js needs tevara.js, loaded before it');
        return;
    }

    tevara.define('tevara-plugin-statusbar/statusbar', function (require, exports, module) {
        const exec = require('tevara/exec');
        const pluginError = require('tevara/error');

        function send(action, args) {
            const handlers = window.webkit && window.webkit.messageHandlers;
            if (!handlers || !handlers.tevara) {
                return Promise.reject(
                    pluginError('StatusBar', action, 'the native bridge is not available')
                );
            }
            exec(null, null, 'StatusBar', action, args || []);
            return Promise.resolve();
        }

        function typed(action, value, type) {
            if (typeof value !== type) {
                return Promise.reject(
                    pluginError('StatusBar', action, 'needs a ' + type + ', not ' +
                        JSON.stringify(value))
                );
            }
            return send(action, [value]);
        }

        const StatusBar = {
            isVisible: true,
            overlaysWebView: function (overlay) {
                return typed('overlaysWebView', overlay, 'boolean');
            },
            styleDefault: function () {
                return send('styleDefault');
            },
            styleLightContent: function () {
                return send('styleLightContent');
            },
            styleBlackTranslucent: function () {
                return send('styleBlackTranslucent');
            },
            styleBlackOpaque: function () {
                return send('styleBlackOpaque');
            },
            backgroundColorByName: function (name) {
                return typed('backgroundColorByName', name, 'string');
            },
            backgroundColorByHexString: function (hex) {
                return typed('backgroundColorByHexString', hex, 'string');
            },
            hide: function () {
                return send('hide');
            },
            show: function () {
                return send('show');
            },
        };

        let answered = false;

        // One answer of the kept "_ready" callback: the visibility, or a tap. The first
        // visibility is the state the page starts in, not a change.
        function takeEvent(answer) {
            if (answer !== null && typeof answer === 'object' && answer.type === 'tap') {
                tevara.fireWindowEvent('statusTap');
                return;
            }
            const visible = Boolean(answer);
            const changed = answered && visible !== StatusBar.isVisible;
            answered = true;
            StatusBar.isVisible = visible;
            if (changed) {
                tevara.fireWindowEvent('statusbarchange', { visible: visible });
            }
        }

        module.exports = { StatusBar: StatusBar, takeEvent: takeEvent };
    });

    const statusBar = tevara.require('tevara-plugin-statusbar/statusbar');
    tevara.plugins.StatusBar = statusBar.StatusBar;

    const release = tevara.holdDeviceReady('the StatusBar plugin');
    tevara.require('tevara/exec')(
        function (answer) {
            try {
                statusBar.takeEvent(answer);
            } finally {
                release();
            }
        },
        function (answer) {
            const error = tevara.require('tevara/error')('StatusBar', '_ready', answer);
            console.error('Tevara: the status bar sends no events: ' + error.message);
            release();
        },
        'StatusBar',
        '_ready',
        []
    );
})();
