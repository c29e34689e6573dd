/*
 * keyboard.js: tevara.plugins.Keyboard, the on-screen keyboard. Load it with a <script> after
 * tevara.js.
 *
 *   Keyboard.isVisible
 *       true while the keyboard is up (native code sets it before the events below).
 *   window events 'native.keyboardshow' and 'native.showkeyboard'
 *       The keyboard comes up: editable content took focus. event.keyboardHeight is its height
 *       in pixels (0 with a hardware keyboard).
 *   window events 'native.keyboardhide' and 'native.hidekeyboard'
 *       The keyboard goes: focus left editable content.
 *   Keyboard.hideFormAccessoryBar(hide), Keyboard.disableScroll(disable)
 *       Settings (the desktop has no accessory bar, and its web view does not scroll a field
 *       into view from native code: they are kept, nothing else changes). Resolve once sent.
 *   Keyboard.close()
 *       Takes the focus from editable content, which dismisses the keyboard. Resolves once sent.
 *   Keyboard.show()
 *       Native code cannot bring the keyboard up; it logs that it cannot. Resolves once sent.
 *
 * The promises reject with an Error (code and nativeMessage, 'tevara/error') when a setting is
 * not a boolean, or when the bridge is missing.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.require !== 'function') {
        console.error('keyboard.js needs tevara.js, loaded before it');
        return;
    }

    tevara.define('quarra-plugin-keyboard/keyboard', function (require, exports, module) {
        const exec = require('tevara/exec');
        const pluginError = require('tevara/error');

        // The plugin answers none of these, so a call keeps no callback waiting; only a
        // missing bridge is an error.
        function send(action, args) {
            const handlers = window.webkit && window.webkit.messageHandlers;
            if (!handlers || !handlers.tevara) {
                return Promise.reject(
                    pluginError('Keyboard', action, 'the native bridge is not available')
                );
            }
            exec(null, null, 'Keyboard', action, args);
            return Promise.resolve();
        }

        function setting(action, value) {
            if (typeof value !== 'boolean') {
                return Promise.reject(
                    pluginError('Keyboard', action, 'the setting must be true or false, not ' +
                        JSON.stringify(value))
                );
            }
            return send(action, [value]);
        }

        module.exports = {
            isVisible: false,
            hideFormAccessoryBar: function (hide) {
                return setting('hideKeyboardAccessoryBar', hide);
            },
            disableScroll: function (disable) {
                return setting('disableScroll', disable);
            },
            close: function () {
                return send('close', []);
            },
            show: function () {
                return send('show', []);
            },
        };
    });

    tevara.plugins.Keyboard = tevara.require('quarra-plugin-keyboard/keyboard');
})();
