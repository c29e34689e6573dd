import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { settle } from './bridge-harness.mjs';
import { ERROR, OK, loadPage } from './page-modules.mjs';

const KEEP = 1;

// A value of the page's realm as plain data of this one.
const plain = (value) => JSON.parse(JSON.stringify(value));

// Records the named window events as '<type>' or '<type>:<visible>'.
function recordWindowEvents(page, types) {
    page.run('var seen = [];');
    for (const type of types)
        page.run(`addEventListener('${type}', (e) => seen.push('${type}' +
            (e.visible === undefined ? '' : ':' + e.visible)));`);
    return () => [...page.context.seen.splice(0)];
}

describe('tevara.plugins.StatusBar', () => {
    test('the first answer is the starting state; later ones and taps are events', async () => {
        const page = loadPage(['statusbar.js']);
        const take = recordWindowEvents(page, ['statusbarchange', 'statusTap']);
        const answer = (message) => page.answerCall('StatusBar', '_ready', OK, message, KEEP);
        page.domContentLoaded();
        assert.equal(page.readyCount, 0, 'deviceready before the first answer');
        answer(false);
        assert.equal(page.readyCount, 1);
        const StatusBar = page.context.tevara.plugins.StatusBar;
        assert.equal(StatusBar.isVisible, false);
        assert.deepEqual(take(), []);
        answer(true);
        answer({ type: 'tap' });
        answer(true); // no change
        answer(false);
        assert.deepEqual(take(), ['statusbarchange:true', 'statusTap', 'statusbarchange:false']);
        assert.equal(StatusBar.isVisible, false);
        await settle();
    });

    test('commands go over without callbacks; arguments of the wrong type are refused', async () => {
        const page = loadPage(['statusbar.js']);
        const StatusBar = page.context.tevara.plugins.StatusBar;
        await StatusBar.overlaysWebView(false);
        await StatusBar.backgroundColorByName('red');
        await StatusBar.hide();
        assert.deepEqual(plain(page.posted.slice(1)), [
            [null, 'StatusBar', 'overlaysWebView', [false]],
            [null, 'StatusBar', 'backgroundColorByName', ['red']],
            [null, 'StatusBar', 'hide', []],
        ]);
        await assert.rejects(StatusBar.backgroundColorByHexString(0xff0000), (error) => {
            assert.equal(error.constructor.name, 'Error');
            assert.match(error.message, /^StatusBar\.backgroundColorByHexString: /);
            assert.equal(error.code, null);
            return true;
        });
        assert.equal(page.posted.length, 4);
    });
});

describe('tevara.plugins.Toast', () => {
    test('show resolves with the event after the shown answer; errors reject', async () => {
        const page = loadPage(['toast.js']);
        const Toast = page.context.tevara.plugins.Toast;
        const shown = Toast.show({ message: 'Hi', position: 'top' });
        const id = page.callbackIdOf('Toast', 'show');
        page.answer(id, OK, null, KEEP);
        page.answer(id, OK, { message: 'Hi', event: 'touch', data: 3 });
        assert.deepEqual(plain(await shown), { message: 'Hi', event: 'touch', data: 3 });

        const refused = Toast.show({ message: 'Hi', position: 'Top' });
        const second = page.posted[1][0];
        page.answer(second, ERROR, "invalid position. valid options are 'top', 'center' and 'bottom'");
        await assert.rejects(refused, /^Error: Toast\.show: invalid position/);
    });

    test('a later show takes over: the earlier one resolves as replaced', async () => {
        const page = loadPage(['toast.js']);
        const Toast = page.context.tevara.plugins.Toast;
        const first = Toast.show({ message: 'one', position: 'top' });
        const second = Toast.show({ message: 'two', position: 'top' });
        assert.deepEqual(plain(await first), { event: 'replaced' });
        const id = page.posted[1][0];
        page.answer(id, OK, { message: 'two', event: 'hide' });
        assert.deepEqual(plain(await second), { message: 'two', event: 'hide' });
    });
});

describe('tevara.plugins.Keyboard', () => {
    test('settings go over as booleans without callbacks; other values are refused', async () => {
        const page = loadPage(['keyboard.js']);
        const Keyboard = page.context.tevara.plugins.Keyboard;
        assert.equal(Keyboard.isVisible, false);
        await Keyboard.hideFormAccessoryBar(false);
        await Keyboard.disableScroll(true);
        await Keyboard.close();
        assert.deepEqual(plain(page.posted), [
            [null, 'Keyboard', 'hideKeyboardAccessoryBar', [false]],
            [null, 'Keyboard', 'disableScroll', [true]],
            [null, 'Keyboard', 'close', []],
        ]);
        await assert.rejects(Keyboard.disableScroll(1), /^Error: Keyboard\.disableScroll: /);
        assert.equal(page.posted.length, 3);
    });

    test('without the bridge every command is refused', async () => {
        const page = loadPage(['keyboard.js'], { bridge: false });
        await assert.rejects(page.context.tevara.plugins.Keyboard.close(),
            /^Error: Keyboard\.close: the native bridge is not available$/);
    });
});
