/*
 * sign-in-with-apple.d.ts: the types of sign-in-with-apple.js (tevara.plugins.signInWithApple).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.SignInWithApple {
    interface Options {
        /** 0: the full name, 1: the e-mail address; other numbers are dropped. */
        requestedScopes?: number[];
    }

    interface NameParts {
        namePrefix: string;
        givenName: string;
        middleName: string;
        familyName: string;
        nameSuffix: string;
        nickname: string;
    }

    /** Each part "" when absent; the whole an empty object when there is no name. */
    type FullName =
        | (NameParts & { phoneticRepresentation: NameParts | Record<string, never> })
        | Record<string, never>;

    interface Credential {
        user: string;
        state: string;
        fullName: FullName;
        email: string;
        identityToken: string;
        authorizationCode: string;
    }

    /** The nativeMessage of signin()'s error: "PLUGIN_ERROR" here, where there is no service. */
    interface ErrorAnswer {
        error: 'PLUGIN_ERROR' | 'ASAUTHORIZATION_ERROR';
        code: string;
        localizedDescription: string;
        localizedFailureReason: string;
    }

    interface Module {
        signin(options?: Options): Promise<Credential>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-sign-in-with-apple/signInWithApple': SignInWithApple.Module;
    }
    interface Plugins {
        signInWithApple: SignInWithApple.Module;
    }
}
