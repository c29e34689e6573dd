/*
 * toast.js: tevara.plugins.Toast, short messages over the app. Load it with a <script> after
 * tevara.js.
 *
 *   Toast.show(options)
 *       Shows options.message (a text) at options.position, exactly 'top', 'center' or
 *       'bottom', for options.duration: 'short' (2 s), 'long' (4 s) or milliseconds, after a
 *       0.3 s fade-in. options.addPixelsY shifts it down (negative: up); options.data comes
 *       back with the event; options.styling may set opacity, cornerRadius, backgroundColor and
 *       textColor ('#RRGGBB'), horizontalPadding, verticalPadding and textSize (pixels).
 *       Resolves when the toast went away with { message, event, data }: event 'hide' when its
 *       time ended, 'touch' when the user tapped it. One toast shows at a time: a later show
 *       fades this one out and takes over its events, so this promise then resolves with
 *       { event: 'replaced' }. Rejects with an Error (code, nativeMessage) for a bad position or
 *       message.
 *   Toast.hide()
 *       Fades the current toast out; its show still resolves when its time ends.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.require !== 'function') {
        console.error('toast.js needs tevara.js, loaded before it');
        return;
    }

    tevara.define('tevara-plugin-x-toast/toast', function (require, exports, module) {
        const exec = require('tevara/exec');
        const pluginError = require('tevara/error');
        const callPlugin = require('tevara/call');

        // The show whose events are still to come; native code sends them to the last one.
        let pending = null;

        function show(options) {
            return new Promise(function (resolve, reject) {
                const entry = { resolve: resolve };
                exec(
                    function (answer) {
                        // The first answer says the toast is up; the next is its event.
                        if (answer === null || answer === undefined || typeof answer !== 'object') {
                            return;
                        }
                        if (pending === entry) {
                            pending = null;
                        }
                        resolve(answer);
                    },
                    function (answer) {
                        if (pending === entry) {
                            pending = null;
                        }
                        reject(pluginError('Toast', 'show', answer));
                    },
                    'Toast',
                    'show',
                    [options]
                );
                if (pending) {
                    pending.resolve({ event: 'replaced' });
                }
                pending = entry;
            });
        }

        function hide() {
            return callPlugin('Toast', 'hide', []).then(function () {});
        }

        module.exports = { show: show, hide: hide };
    });

    tevara.plugins.Toast = tevara.require('tevara-plugin-x-toast/toast');
})();
