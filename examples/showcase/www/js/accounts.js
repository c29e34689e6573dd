// The Sign-in and push card: whether this app is set up for Google sign-in and for push
// messages. Signing in needs an OAuth client and its endpoints in config.xml, and push an app
// of the push service; the showcase ships neither, so the card says what is missing.
(function () {
    'use strict';

    const byId = (id) => document.getElementById(id);

    function say(id, text, isError) {
        byId(id).textContent = text;
        byId(id).classList.toggle('is-error', Boolean(isError));
    }

    async function signInState(google) {
        try {
            const account = await google.trySilentLogin();
            return ['Signed in as ' + account.email + '.', true];
        } catch (error) {
            const reason = String(error.nativeMessage);
            // Set up but nobody signed in yet is a sound state; anything else is missing setup.
            const setUp = reason.startsWith('The user has not signed in');
            return [setUp ? 'Sign-in is set up; nobody has signed in yet.'
                : 'Sign-in is not set up: ' + reason, setUp];
        }
    }

    document.addEventListener('deviceready', async () => {
        const { googleplus, OneSignal } = tevara.plugins;
        const [signIn, signInReady] = await signInState(googleplus);
        say('accounts-signin', signIn, !signInReady);
        window.showcase.report('Sign-in: ' + signIn);
        // The push plugin answers nothing before init(), which takes the app id from the settings.
        await OneSignal.init();
        const device = await OneSignal.getDeviceState();
        const pushReady = typeof device.userId === 'string';
        say('accounts-push', pushReady
            ? 'Push: this device is registered (' + device.userId + ').'
            : 'Push is not set up: config.xml names no OneSignalAppId and OneSignalRESTAPIURL.',
        !pushReady);
        byId('accounts-state').dataset.state = signInReady && pushReady ? 'ready' : 'missing';
        byId('accounts-state').textContent = signInReady && pushReady ? 'Ready' : 'Not set up';
        window.showcase.report('Push: ' + (pushReady ? 'registered' : 'not set up'));
    });
})();
