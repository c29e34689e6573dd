/*
 * email-composer.js: tevara.plugins.emailComposer, filled-in e-mails, over the service
 * EmailComposer (the APPEmailComposer plugin). Load it with a <script> after tevara.js. Usable
 * once deviceready has fired.
 *
 *   isAvailable(app = 'mailto') -> { canSendMail, canOpenApp }: whether a mail program can send
 *                                  mail, and whether an application opens app's URLs
 *   open(message)               -> undefined once the mail program took the draft
 *       message: {
 *         app: 'mailto'        'mailto' for the mail program; another value is the URL scheme
 *                              of another mail app, which gets the fields in its URL's query
 *                              (no attachments); then open() resolves at once, since that app
 *                              answers nothing
 *         to, cc, bcc          arrays of addresses
 *         subject, body        texts; isHtml: the body is HTML (mail programs on this desktop
 *                              take it as text)
 *         attachments          array of texts, each one of:
 *             'file:///abs/path'          a file in the app's package or its own folders
 *             'res://icon.png'            the app's image of that name (icon: AppIcon60x60@3x)
 *             'file://img/a.png'          www/img/a.png of the app's package
 *             'app://Documents/a.pdf'     a file below the app's data folder
 *             'base64:name.pdf//JVBERi0=' the bytes, under that name
 *             '/abs/path'                 as file:///
 *       }
 * Attachments that cannot be read (missing, outside the app's folders, bad base64) are left
 * out and logged; the draft opens all the same. Nothing rejects but a missing plugin.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('email-composer.js needs tevara.js, loaded before it');
        return;
    }

    const SERVICE = 'EmailComposer';

    tevara.define('tevara-plugin-email-composer/emailComposer', function (require, exports, module) {
        const call = require('tevara/call');

        module.exports = Object.freeze({
            isAvailable: function (app) {
                return call(SERVICE, 'isAvailable', [app === undefined ? 'mailto' : app]).then(
                    function (answers) {
                        return { canSendMail: answers[0], canOpenApp: answers[1] };
                    }
                );
            },
            open: function (message) {
                const properties = Object.assign({ app: 'mailto' }, message);
                const answered = call(SERVICE, 'open', [properties]).then(function () {});
                if (String(properties.app).indexOf('mailto') === 0) {
                    return answered;
                }
                // Settled now; a failure that comes later is still handled, not reported.
                return Promise.race([answered, Promise.resolve()]);
            },
        });
    });

    tevara.plugins.emailComposer = tevara.require('tevara-plugin-email-composer/emailComposer');
})();
