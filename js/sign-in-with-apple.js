/*
 * sign-in-with-apple.js: tevara.plugins.signInWithApple over the SignInWithApple plugin. Load it
 * with a <script> after tevara.js. Usable once deviceready has fired.
 *
 *   signin(options) -> { user, state, fullName, email, identityToken, authorizationCode }
 *       options: { requestedScopes: [0 (full name), 1 (e-mail)] }
 *
 * Sign in with Apple ends in a redirect to a web address that a desktop app cannot receive, so
 * this system has no authorization service: signin() rejects with the page modules' one error
 * ('tevara/error' of tevara.js), whose nativeMessage is
 *   { error: "PLUGIN_ERROR", code: "", localizedDescription: "", localizedFailureReason: "" }
 * (a failed sign-in on a system that has the service says "ASAUTHORIZATION_ERROR" instead).
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('sign-in-with-apple.js needs tevara.js, loaded before it');
        return;
    }

    tevara.define('tevara-plugin-sign-in-with-apple/signInWithApple', function (require, exports, module) {
        const call = require('tevara/call');

        module.exports = Object.freeze({
            signin: function (options) {
                return call('SignInWithApple', 'signin', [options === undefined ? {} : options]);
            },
        });
    });

    tevara.plugins.signInWithApple = tevara.require('tevara-plugin-sign-in-with-apple/signInWithApple');
})();
