import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { settle } from './bridge-harness.mjs';
import { ERROR, OK, loadPage } from './page-modules.mjs';

const INFO = {
    manufacturer: 'Apple',
    model: 'x86_64',
    platform: 'iOS',
    version: '6.1.0',
    uuid: '0C6B2C5E-2B8A-4D8E-9E0B-6E1C3A7F9D21',
    tevara: '7.1.1',
    isVirtual: false,
};
const EMPTY = Object.fromEntries(Object.keys(INFO).map((key) => [key, null]));

function deviceOf(page) {
    return { ...page.context.device };
}

describe('window.device', () => {
    test('deviceready waits for the Device plugin and finds every property filled', async () => {
        const page = loadPage(['device.js']);
        page.run("document.addEventListener('deviceready', () => { atReady = { ...device }; });");
        assert.deepEqual(page.posted, [[page.callbackIdOf('Device', 'getDeviceInfo'), 'Device',
            'getDeviceInfo', []]]);
        assert.deepEqual(deviceOf(page), { available: false, ...EMPTY });

        page.domContentLoaded();
        await settle();
        assert.equal(page.readyCount, 0, 'deviceready before the answer');

        page.answerCall('Device', 'getDeviceInfo', OK, INFO);
        assert.equal(page.readyCount, 1);
        assert.deepEqual({ ...page.context.atReady }, { available: true, ...INFO });
        // the data only: getInfo is a method, not one of the listed properties
        assert.deepEqual(JSON.parse(page.run('JSON.stringify(device)')), {
            available: true,
            ...INFO,
        });
        assert.deepEqual(page.logs.error, []);
    });

    test('an answer before DOMContentLoaded is there when deviceready fires', () => {
        const page = loadPage(['device.js']);
        page.answerCall('Device', 'getDeviceInfo', OK, INFO);
        assert.equal(page.readyCount, 0);
        page.domContentLoaded();
        assert.equal(page.readyCount, 1);
        assert.equal(page.context.device.uuid, INFO.uuid);
    });

    test('failed or odd answers leave members null, say why, and never hold deviceready', () => {
        const cases = [
            {
                status: ERROR,
                message: 'Class not found',
                device: { available: false, ...EMPTY },
                error: /device information: Device\.getDeviceInfo: Class not found/,
            },
            {
                status: OK,
                message: 'Apple',
                device: { available: false, ...EMPTY },
                error: /not an object: "Apple"/,
            },
            {
                status: OK,
                message: [INFO],
                device: { available: false, ...EMPTY },
                error: /not an object/,
            },
            {
                status: OK,
                message: { ...INFO, isVirtual: 'false', uuid: 42, model: undefined },
                device: { available: true, ...INFO, isVirtual: null, uuid: null, model: null },
                error: new RegExp(
                    '"model" is undefined, not a string; "uuid" is 42, not a string; ' +
                        '"isVirtual" is "false", not a boolean'
                ),
            },
        ];
        for (const { status, message, device, error } of cases) {
            const page = loadPage(['device.js']);
            page.domContentLoaded();
            page.answerCall('Device', 'getDeviceInfo', status, message);
            assert.equal(page.readyCount, 1, JSON.stringify(message));
            assert.deepEqual(deviceOf(page), device, JSON.stringify(message));
            assert.equal(page.logs.error.length, 1, JSON.stringify(message));
            assert.match(page.logs.error[0][0], error);
        }
    });

    test('getInfo asks the plugin again and leaves window.device as it was', () => {
        const page = loadPage(['device.js']);
        page.domContentLoaded();
        page.answerCall('Device', 'getDeviceInfo', OK, INFO);
        page.run('device.getInfo((info) => { again = info; }, null);');
        const [callbackId, service, action] = page.posted.at(-1);
        assert.deepEqual([page.posted.length, service, action], [2, 'Device', 'getDeviceInfo']);
        page.answer(callbackId, OK, { ...INFO, uuid: 'other' });
        assert.equal(page.context.again.uuid, 'other');
        assert.equal(page.context.device.uuid, INFO.uuid);
        assert.equal(page.readyCount, 1);
    });
});
