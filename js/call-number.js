/*
 * call-number.js: tevara.plugins.callNumber, phone calls through the application that handles
 * tel: links, over the CallNumber plugin. Load it with a <script> after tevara.js. Usable once
 * deviceready has fired.
 *
 *   call(number)        -> undefined once the calling application has taken the call. number:
 *                          a text ("+1 555 0100", "tel:+15550100") or a whole number.
 *   isCallSupported()   -> true when an application that places calls is installed
 *
 * call() rejects with the page modules' one error ('tevara/error' of tevara.js), whose
 * nativeMessage is the plugin's reason:
 *   "NoFeatureCallSupported"    nothing installed places calls
 *   "CouldNotCallPhoneNumber"   the calling application did not start
 *   "InvalidPhoneNumber"        the number is empty, or holds '?', '#', '/' or '\', which would
 *                               make part of it something other than digits to dial
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('call-number.js needs tevara.js, loaded before it');
        return;
    }

    const SERVICE = 'CallNumber';

    tevara.define('call-number/callNumber', function (require, exports, module) {
        const callPlugin = require('tevara/call');

        function call(action, args) {
            return callPlugin(SERVICE, action, args);
        }

        module.exports = Object.freeze({
            call: function (number) {
                return call('callNumber', [number]).then(function () {});
            },
            isCallSupported: function () {
                return call('isCallSupported', []);
            },
        });
    });

    tevara.plugins.callNumber = tevara.require('call-number/callNumber');
})();
