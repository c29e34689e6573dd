/*
 * googleplus.js: tevara.plugins.googleplus, sign-in with a Google account, as promises over the
 * GooglePlus plugin. Load it with a <script> after tevara.js. Usable once deviceready has fired.
 *
 *   isAvailable()              -> true
 *   login(options)             -> the signed-in account, after the user agreed in the browser:
 *       { email, idToken, serverAuthCode, accessToken, refreshToken, userId,
 *         displayName, givenName, familyName, imageUrl }   (the last four may be null;
 *         serverAuthCode is "" unless asked for with offline)
 *       options (all optional): {
 *         scopes        extra scopes, separated by single spaces
 *         webClientId   your server's client id; with offline: true the answer carries a code
 *                       for that server in serverAuthCode
 *         offline
 *         hostedDomain  only accounts of this domain
 *         loginHint     the e-mail address to suggest
 *       }
 *       A later login() or trySilentLogin() before the answer takes its place: only the later
 *       one settles. A user who leaves the browser without answering leaves login() pending
 *       until the next one.
 *   trySilentLogin(options)    -> the same, from the sign-in kept in the user's keyring, without
 *                                 the browser; rejects when there is none
 *   logout()                   -> "logged out"; the kept sign-in is forgotten
 *   disconnect()               -> "disconnected"; the grant is also revoked at the server
 *
 * The app's config.xml names the server: the preferences GooglePlusAuthorizationEndpoint,
 * GooglePlusTokenEndpoint, GooglePlusRevocationEndpoint, GooglePlusClientSecret (if the client
 * has one) and the client id, GooglePlusClientId (or a REVERSED_CLIENT_ID URL type in
 * Info.plist). A failure rejects with the page modules' one error ('tevara/error' of tevara.js),
 * whose nativeMessage is the plugin's reason.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('googleplus.js needs tevara.js, loaded before it');
        return;
    }

    const SERVICE = 'GooglePlus';

    tevara.define('tevara-plugin-googleplus/googleplus', function (require, exports, module) {
        const callService = require('tevara/call');

        function call(action, args) {
            return callService(SERVICE, action, args);
        }

        function options(value) {
            return [value === undefined ? {} : value];
        }

        module.exports = Object.freeze({
            isAvailable: function () {
                return call('isAvailable', []);
            },
            login: function (value) {
                return call('login', options(value));
            },
            trySilentLogin: function (value) {
                return call('trySilentLogin', options(value));
            },
            logout: function () {
                return call('logout', []);
            },
            disconnect: function () {
                return call('disconnect', []);
            },
        });
    });

    tevara.plugins.googleplus = tevara.require('tevara-plugin-googleplus/googleplus');
})();
