import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { settle } from './bridge-harness.mjs';
import { ERROR, OK, loadPage } from './page-modules.mjs';

const KEEP = 1;
const MODULES = ['badge.js', 'vibration.js', 'call-number.js', 'appavailability.js', 'market.js',
    'safariviewcontroller.js'];

function systemPage() {
    const page = loadPage(MODULES);
    page.domContentLoaded();
    page.plugins = page.context.tevara.plugins;
    page.lastCall = () => page.posted.at(-1).slice(1);
    page.answerLast = (status, message, keep = 0) =>
        page.answer(page.posted.at(-1)[0], status, message, keep);
    return page;
}

// What a promise came to: ['resolved', value] or ['rejected', [message, code, nativeMessage]].
async function outcome(promise) {
    return promise.then(
        (value) => ['resolved', value],
        (error) => ['rejected', [error.message, error.code, error.nativeMessage]]
    );
}

describe('system page modules', () => {
    test('each call reaches its service and action with its arguments', () => {
        const page = systemPage();
        const { badge, vibration, callNumber, appAvailability, market, safariViewController } =
            page.plugins;
        const calls = [
            [() => badge.set('5'), ['Badge', 'set', ['5']]],
            [() => badge.get(), ['Badge', 'get', []]],
            [() => badge.clear(), ['Badge', 'clear', []]],
            [() => badge.hasPermission(), ['Badge', 'check', []]],
            [() => badge.requestPermission(), ['Badge', 'request', []]],
            [() => badge.configure({ a: 1 }), ['Badge', 'save', [{ a: 1 }]]],
            [() => badge.configuration(), ['Badge', 'load', []]],
            [() => vibration.vibrate(), ['Vibration', 'vibrate', []]],
            [() => callNumber.call('+1 555'), ['CallNumber', 'callNumber', ['+1 555']]],
            [() => callNumber.isCallSupported(), ['CallNumber', 'isCallSupported', []]],
            [() => appAvailability.check('tel:'), ['AppAvailability', 'checkAvailability', ['tel:']]],
            [() => market.open(), ['Market', 'open', [null]]],
            [() => safariViewController.show({ url: 'https://x/' }),
                ['SafariViewController', 'show', [{ url: 'https://x/' }]]],
            [() => safariViewController.hide(), ['SafariViewController', 'hide', []]],
        ];
        for (const [call, expected] of calls) {
            call();
            assert.deepEqual(page.lastCall(), expected);
        }
    });

    test('availability resolves false for the plugin\'s "no" and rejects other failures', async () => {
        const page = systemPage();
        const answers = [];
        for (const [status, message] of [[OK, true], [ERROR, false], [ERROR, 'Class not found']]) {
            const promise = page.plugins.appAvailability.check('x:');
            page.answerLast(status, message);
            answers.push(await outcome(promise));
        }
        assert.deepEqual(answers, [
            ['resolved', true],
            ['resolved', false],
            ['rejected', ['AppAvailability.checkAvailability: Class not found', null,
                'Class not found']],
        ]);
    });

    test('failures are the one plugin error with the native reason', async () => {
        const page = systemPage();
        const call = page.plugins.callNumber.call('5?');
        page.answerLast(ERROR, 'InvalidPhoneNumber');
        const open = page.plugins.market.open(null);
        page.answerLast(ERROR, 'Invalid application id: null was found');
        const show = page.plugins.safariViewController.show({ url: 'ftp://x/' });
        page.answerLast(ERROR, 'url must start with http or https');
        assert.deepEqual(await Promise.all([call, open, show].map(outcome)), [
            ['rejected', ['CallNumber.callNumber: InvalidPhoneNumber', null, 'InvalidPhoneNumber']],
            ['rejected', ['Market.open: Invalid application id: null was found', null,
                'Invalid application id: null was found']],
            ['rejected', ['SafariViewController.show: url must start with http or https', null,
                'url must start with http or https']],
        ]);
    });

    test('show resolves at "opened" and hands every event to its listener', async () => {
        const page = systemPage();
        const events = [];
        let opened = false;
        const shown = page.plugins.safariViewController
            .show({ url: 'https://x/' }, (name) => events.push(name))
            .then(() => { opened = true; });
        const [callbackId] = page.posted.at(-1);
        await settle();
        assert.equal(opened, false);
        page.answer(callbackId, OK, { event: 'opened' }, KEEP);
        await shown;
        page.answer(callbackId, OK, { event: 'loaded' }, KEEP);
        page.answer(callbackId, OK, { event: 'closed' }, 0);
        // The call has ended: a stray answer reaches nobody.
        page.answer(callbackId, OK, { event: 'loaded' }, KEEP);
        assert.deepEqual(events, ['opened', 'loaded', 'closed']);
    });
});
