import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { settle } from './bridge-harness.mjs';
import { ERROR, OK, loadPage } from './page-modules.mjs';

const KEEP = 1;

// A page that records the connection's 'change' events and the document's online and offline
// events, each with the type at the time it was dispatched.
function networkPage(options) {
    const page = loadPage(['network-information.js'], options);
    page.run(`
        var seen = [];
        navigator.connection.addEventListener('change',
            () => seen.push('change:' + navigator.connection.type));
        for (const type of ['online', 'offline'])
            document.addEventListener(type,
                () => seen.push(type + ':' + navigator.connection.type));
    `);
    page.send = (word) => page.answerCall('NetworkStatus', 'getConnectionInfo', OK, word, KEEP);
    page.take = () => [...page.context.seen.splice(0)];
    page.type = () => page.context.navigator.connection.type;
    return page;
}

describe('navigator.connection', () => {
    test('Connection names the words of the NetworkStatus plugin', () => {
        const page = networkPage();
        assert.deepEqual({ ...page.context.Connection }, {
            UNKNOWN: 'unknown',
            ETHERNET: 'ethernet',
            WIFI: 'wifi',
            CELL_2G: '2g',
            CELL_3G: '3g',
            CELL_4G: '4g',
            CELL: 'cellular',
            NONE: 'none',
        });
        assert.ok(Object.isFrozen(page.context.Connection));
    });

    test('the first answer sets the type before deviceready, without an event', async () => {
        for (const first of ['none', 'wifi']) {
            const page = networkPage();
            assert.deepEqual(page.posted.map(([, s, a, args]) => [s, a, args]), [
                ['NetworkStatus', 'getConnectionInfo', []],
            ]);
            assert.equal(page.type(), 'unknown');
            page.domContentLoaded();
            assert.equal(page.readyCount, 0, 'deviceready before the first answer');
            page.send(first);
            assert.equal(page.readyCount, 1);
            assert.equal(page.type(), first);
            await settle();
            assert.deepEqual(page.take(), [], `first answer ${first}`);
        }
    });

    test('changes fire change, and offline or online as the type enters or leaves none', async () => {
        const page = networkPage();
        page.domContentLoaded();
        page.send('wifi');
        const steps = [
            ['wifi', []], // the same word again: nothing
            ['4g', ['change:4g']],
            ['none', ['change:none', 'offline:none']],
            ['none', []],
            ['3g', ['change:3g', 'online:3g']],
            ['cellular', ['change:cellular']],
            ['2g', ['change:2g']],
            ['none', ['change:none', 'offline:none']],
            ['wifi', ['change:wifi', 'online:wifi']],
        ];
        for (const [word, events] of steps) {
            page.send(word);
            assert.equal(page.type(), word);
            await settle();
            assert.deepEqual(page.take(), events, `to ${word}`);
        }
    });

    test('an answer that is no known word counts as unknown, and says so', async () => {
        const page = networkPage();
        page.domContentLoaded();
        page.send('none');
        const steps = [
            [{ type: 'wifi' }, 'unknown', ['change:unknown', 'online:unknown']],
            ['5g', 'unknown', []],
            ['none', 'none', ['change:none', 'offline:none']],
            [null, 'unknown', ['change:unknown', 'online:unknown']],
        ];
        for (const [word, type, events] of steps) {
            page.send(word);
            assert.equal(page.type(), type, JSON.stringify(word));
            await settle();
            assert.deepEqual(page.take(), events, JSON.stringify(word));
        }
        const errors = page.logs.error.map(([text]) => text);
        assert.equal(errors.length, 3);
        assert.match(errors[1], /unknown connection type: "5g"/);
    });

    test('a failing plugin leaves the type unknown and does not hold deviceready', () => {
        const page = networkPage();
        page.domContentLoaded();
        page.answerCall('NetworkStatus', 'getConnectionInfo', ERROR, 'Class not found');
        assert.equal(page.readyCount, 1);
        assert.equal(page.type(), 'unknown');
        assert.match(
            page.logs.error[0][0],
            /could not read the connection type: NetworkStatus\.getConnectionInfo: Class not found/
        );
    });

    test("the page's type shadows a read-only navigator.connection of the engine", () => {
        const engineNavigator = Object.create({
            get connection() {
                return { type: 'engine' };
            },
        });
        const page = networkPage({ navigator: engineNavigator });
        page.domContentLoaded();
        page.send('4g');
        assert.equal(page.run('navigator.connection.type'), '4g');
        page.run("navigator.connection.type = 'wifi';");
        assert.equal(page.run('navigator.connection.type'), '4g');
    });
});
