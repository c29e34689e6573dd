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
