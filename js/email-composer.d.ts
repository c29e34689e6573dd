/*
 * email-composer.d.ts: the types of email-composer.js (tevara.plugins.emailComposer).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.EmailComposer {
    interface Availability {
        /** A mail program can send mail. */
        canSendMail: boolean;
        /** An application opens the app's URLs. */
        canOpenApp: boolean;
    }

    interface Message {
        /** 'mailto' (the default) for the mail program, or another mail app's URL scheme. */
        app?: string;
        to?: string[];
        cc?: string[];
        bcc?: string[];
        subject?: string;
        body?: string;
        isHtml?: boolean;
        /**
         * 'file:///abs/path', 'res://icon.png', 'file://img/a.png' (in www),
         * 'app://Documents/a.pdf', 'base64:name.pdf//JVBERi0=' or '/abs/path'.
         */
        attachments?: string[];
    }

    interface Module {
        isAvailable(app?: string): Promise<Availability>;
        /** Resolves once the mail program took the draft (at once for another app). */
        open(message?: Message): Promise<void>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-email-composer/emailComposer': EmailComposer.Module;
    }
    interface Plugins {
        emailComposer: EmailComposer.Module;
    }
}
