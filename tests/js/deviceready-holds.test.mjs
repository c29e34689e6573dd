import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { settle } from './bridge-harness.mjs';
import { OK, loadPage } from './page-modules.mjs';

// Runs steps on a page with two holds and returns how often deviceready had fired after each.
function readyCountsAfter(steps, options) {
    const page = loadPage([], options);
    page.run('var releaseA = tevara.holdDeviceReady(), releaseB = tevara.holdDeviceReady();');
    const actions = {
        dom: () => page.domContentLoaded(),
        a: () => page.run('releaseA()'),
        b: () => page.run('releaseB()'),
    };
    return steps.map((step) => {
        actions[step]();
        return page.readyCount;
    });
}

describe('tevara.holdDeviceReady', () => {
    test('deviceready fires once DOMContentLoaded has come and every hold is released', () => {
        const cases = [
            { steps: ['dom', 'a', 'b'], counts: [0, 0, 1] },
            { steps: ['a', 'dom', 'b'], counts: [0, 0, 1] },
            { steps: ['b', 'a', 'dom'], counts: [0, 0, 1] },
            // a second release of one hold does not let the other one go
            { steps: ['dom', 'a', 'a', 'b', 'b', 'dom'], counts: [0, 0, 0, 1, 1, 1] },
        ];
        for (const { steps, counts } of cases) {
            assert.deepEqual(readyCountsAfter(steps), counts, steps.join(' '));
        }
    });

    test('holds work when the page had loaded before tevara.js ran', async () => {
        const page = loadPage([], { readyState: 'complete' });
        page.run('var release = tevara.holdDeviceReady();');
        await settle();
        assert.equal(page.readyCount, 0);
        page.run('release()');
        assert.equal(page.readyCount, 1);
    });

    test('a hold taken after deviceready has no effect; late listeners still run', async () => {
        const page = loadPage([]);
        page.domContentLoaded();
        assert.equal(page.readyCount, 1);
        page.run('var late = 0; tevara.holdDeviceReady();');
        page.run("document.addEventListener('deviceready', () => late++);");
        await settle();
        assert.equal(page.context.late, 1);
        assert.equal(page.readyCount, 1);
    });

    test('without the native bridge the last release warns once and nothing fires', async () => {
        const steps = readyCountsAfter(['a', 'dom', 'b'], { bridge: false });
        assert.deepEqual(steps, [0, 0, 0]);
        const page = loadPage([], { bridge: false });
        page.run('var release = tevara.holdDeviceReady();');
        page.domContentLoaded();
        page.run('release(); release(); tevara.holdDeviceReady()();');
        await settle();
        assert.equal(page.readyCount, 0);
        assert.equal(page.logs.warn.length, 1);
        assert.match(page.logs.warn[0][0], /deviceready will not fire/);
    });
});

describe('deviceready with the device and network modules', () => {
    test('waits for both plugins, whichever answers last', () => {
        const answers = {
            device: (page) => page.answerCall('Device', 'getDeviceInfo', OK, { uuid: 'U' }),
            network: (page) =>
                page.answerCall('NetworkStatus', 'getConnectionInfo', OK, 'wifi', 1),
        };
        for (const order of [
            ['device', 'network'],
            ['network', 'device'],
        ]) {
            const page = loadPage(['device.js', 'network-information.js']);
            page.run(`document.addEventListener('deviceready', () => {
                seen = [device.uuid, navigator.connection.type];
            });`);
            page.domContentLoaded();
            answers[order[0]](page);
            assert.equal(page.readyCount, 0, order.join(' then '));
            answers[order[1]](page);
            assert.equal(page.readyCount, 1, order.join(' then '));
            assert.deepEqual([...page.context.seen], ['U', 'wifi']);
        }
    });
});
