/*
 * googleplus.d.ts: the types of googleplus.js (tevara.plugins.googleplus).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.GooglePlus {
    interface LoginOptions {
        /** Extra scopes, separated by single spaces. */
        scopes?: string;
        /** Your server's client id; with offline the answer has a code for it. */
        webClientId?: string;
        offline?: boolean;
        /** Only accounts of this domain. */
        hostedDomain?: string;
        /** The e-mail address to suggest. */
        loginHint?: string;
    }

    interface Account {
        email: string;
        idToken: string;
        /** "" unless asked for with offline. */
        serverAuthCode: string;
        accessToken: string;
        refreshToken: string;
        userId: string;
        displayName: string | null;
        givenName: string | null;
        familyName: string | null;
        imageUrl: string | null;
    }

    interface Module {
        isAvailable(): Promise<boolean>;
        /** After the user agreed in the browser; a later login takes this one's place. */
        login(options?: LoginOptions): Promise<Account>;
        /** From the sign-in kept in the keyring; rejects when there is none. */
        trySilentLogin(options?: LoginOptions): Promise<Account>;
        /** Resolves with "logged out". */
        logout(): Promise<string>;
        /** Also revokes the grant; resolves with "disconnected". */
        disconnect(): Promise<string>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-googleplus/googleplus': GooglePlus.Module;
    }
    interface Plugins {
        googleplus: GooglePlus.Module;
    }
}
