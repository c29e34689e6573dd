import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { ERROR, OK, loadPage } from './page-modules.mjs';

function accountsPage() {
    const page = loadPage(['googleplus.js']);
    page.domContentLoaded();
    page.google = page.context.tevara.plugins.googleplus;
    page.lastCall = () => page.posted.at(-1).slice(1);
    page.answerLast = (status, message) => page.answer(page.posted.at(-1)[0], status, message);
    return page;
}

async function outcome(promise) {
    return promise.then(
        (value) => ['resolved', value],
        (error) => ['rejected', [error.message, error.code, error.nativeMessage]]
    );
}

describe('googleplus page module', () => {
    test('each call reaches GooglePlus with its options', () => {
        const page = accountsPage();
        const { google } = page;
        const calls = [
            [() => google.isAvailable(), ['GooglePlus', 'isAvailable', []]],
            [() => google.login(), ['GooglePlus', 'login', [{}]]],
            [() => google.login({ scopes: 'a b', offline: true }),
                ['GooglePlus', 'login', [{ scopes: 'a b', offline: true }]]],
            [() => google.trySilentLogin(), ['GooglePlus', 'trySilentLogin', [{}]]],
            [() => google.logout(), ['GooglePlus', 'logout', []]],
            [() => google.disconnect(), ['GooglePlus', 'disconnect', []]],
        ];
        for (const [call, expected] of calls) {
            call();
            assert.deepEqual(page.lastCall(), expected);
        }
    });

    test('answers resolve as they came; failures are the one plugin error', async () => {
        const page = accountsPage();
        const account = { email: 'a@example.com', imageUrl: null };
        const login = page.google.login();
        page.answerLast(OK, account);
        const silent = page.google.trySilentLogin();
        page.answerLast(ERROR, 'The user has not signed in before or has signed out.');
        const [loginOutcome, silentOutcome] = [await outcome(login), await outcome(silent)];
        // The page's objects come from another realm: compared by their JSON.
        assert.equal(JSON.stringify(loginOutcome), JSON.stringify(['resolved', account]));
        assert.deepEqual(silentOutcome, ['rejected', [
            'GooglePlus.trySilentLogin: The user has not signed in before or has signed out.',
            null, 'The user has not signed in before or has signed out.']]);
    });
});

describe('onesignal page module', () => {
    function pushPage() {
        const page = loadPage(['onesignal.js']);
        page.domContentLoaded();
        page.push = page.context.tevara.plugins.OneSignal;
        page.lastCall = () => page.posted.at(-1).slice(1);
        page.answerLast = (status, message, keep = 1) =>
            page.answer(page.posted.at(-1)[0], status, message, keep);
        return page;
    }

    test('calls reach OneSignalPush with the arguments the plugin reads', () => {
        const page = pushPage();
        const { push } = page;
        const calls = [
            [() => push.init(), ['OneSignalPush', 'init', [null]]],
            [() => push.deleteTags(['a', 'b', 'c']), ['OneSignalPush', 'deleteTags', ['a', 'b', 'c']]],
            [() => push.deleteTag('a'), ['OneSignalPush', 'deleteTags', ['a']]],
            [() => push.sendTag('k', 'v'), ['OneSignalPush', 'sendTags', [{ k: 'v' }]]],
            [() => push.removeTriggerForKey('k'), ['OneSignalPush', 'removeTriggersForKeys', [['k']]]],
            [() => push.setExternalUserId('u'), ['OneSignalPush', 'setExternalUserId', ['u']]],
            [() => push.setExternalUserId('u', 'h'), ['OneSignalPush', 'setExternalUserId', ['u', 'h']]],
            [() => push.completeNotification('n', true),
                ['OneSignalPush', 'completeNotification', ['n', true]]],
            [() => push.setProvidesNotificationSettingsView(false),
                ['OneSignalPush', 'setProvidesNotificationSettingsView', [false]]],
        ];
        for (const [call, expected] of calls) {
            call();
            assert.equal(JSON.stringify(page.lastCall()), JSON.stringify(expected));
        }
    });

    test('value answers are unwrapped; events keep coming; failures are the one error', async () => {
        const page = pushPage();
        const shared = page.push.isLocationShared();
        page.answerLast(OK, { value: false });
        const accepted = page.push.registerForProvisionalAuthorization();
        page.answerLast(OK, { accepted: 'true' });
        const heard = [];
        page.push.setNotificationWillShowInForegroundHandler((notification, complete) => {
            heard.push(notification.notificationId);
            complete(notification.notificationId === 'b');
        });
        const slot = page.posted.at(-1)[0];
        // The completions the handler asks for come back as the batch native code fetches.
        const completions = [
            page.answer(slot, OK, { notificationId: 'a' }, 1),
            page.answer(slot, OK, { notificationId: 'b' }, 1),
        ].map((batch) => JSON.stringify(JSON.parse(batch).map((command) => command.slice(2))));
        const post = page.push.postNotification({});
        page.answerLast(ERROR, { errors: ['bad'] });
        assert.deepEqual([await shared, await accepted], [false, true]);
        assert.deepEqual(heard, ['a', 'b']);
        assert.deepEqual(completions, ['[["completeNotification",["a",false]]]',
            '[["completeNotification",["b",true]]]']);
        const failure = await outcome(post);
        assert.equal(JSON.stringify(failure),
            JSON.stringify(['rejected', ['OneSignalPush.postNotification: {"errors":["bad"]}', null,
                { errors: ['bad'] }]]));
    });
});
