import assert from 'node:assert/strict';
import { describe, mock, test } from 'node:test';

import { ERROR, OK, loadPage } from './page-modules.mjs';

const IO_EXCEPTION = 6;
const DOCS = 'tevfile://localhost/persistent/';

// Every way a plugin answers a failure, and the one error a page module makes of it. Only the
// File module has names for its codes.
const FAILURES = [
    { answer: 1, code: 1, fileText: 'NOT_FOUND_ERR (1)', text: 'error 1' },
    { answer: { code: 3, message: 'Upload aborted' }, code: 3, text: 'Upload aborted' },
    { answer: { code: 12 }, code: 12, fileText: 'PATH_EXISTS_ERR (12)', text: 'error 12' },
    { answer: 'Class not found', code: null, text: 'Class not found' },
    { answer: null, code: null, text: 'failed' },
    { answer: { status: 404 }, code: null, text: '{"status":404}' },
    { answer: 2.5, code: null, text: '2.5' },
];

function assertPluginError(error, service, action, { answer, code }, text) {
    const label = JSON.stringify(answer);
    assert.equal(Object.prototype.toString.call(error), '[object Error]', label);
    assert.deepEqual(
        [error.message, error.code, JSON.stringify(error.nativeMessage)],
        [`${service}.${action}: ${text}`, code, JSON.stringify(answer)],
        label
    );
}

describe('page modules fail with one error shape', () => {
    test('file.js rejects with it', async () => {
        for (const failure of FAILURES) {
            const page = loadPage(['file.js']);
            page.domContentLoaded();
            const promise = page.context.tevara.plugins.file.readEntries(DOCS);
            page.answerCall('File', 'readEntries', IO_EXCEPTION, failure.answer);
            const error = await promise.then(
                () => assert.fail('resolved'),
                (reason) => reason
            );
            const text = failure.fileText ?? failure.text;
            assertPluginError(error, 'File', 'readEntries', failure, text);
        }
    });

    test("device.js hands it to getInfo's fail callback", () => {
        for (const failure of FAILURES) {
            const page = loadPage(['device.js']);
            page.domContentLoaded();
            page.answerCall('Device', 'getDeviceInfo', OK, {});
            page.run('device.getInfo(null, (error) => { failed = error; });');
            const [callbackId] = page.posted.at(-1);
            page.answer(callbackId, ERROR, failure.answer);
            const error = page.context.failed;
            assertPluginError(error, 'Device', 'getDeviceInfo', failure, failure.text);
        }
    });

    test('errors found before native code answers carry a null code too', async () => {
        const page = loadPage(['file.js']);
        page.domContentLoaded();
        const file = page.context.tevara.plugins.file;
        const badArgument = await file.readEntries(42).catch((error) => error);
        assert.deepEqual([badArgument.name, badArgument.code], ['TypeError', null]);

        const odd = file.getFreeDiskSpace();
        page.answerCall('File', 'getFreeDiskSpace', OK, 'lots');
        const oddAnswer = await odd.catch((error) => error);
        assert.match(oddAnswer.message, /odd answer "lots"/);
        assert.equal(oddAnswer.code, null);
    });
});

describe('a plugin that never answers', () => {
    test('lets deviceready go after 5 seconds, with a warning that names it', (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const page = loadPage(['device.js', 'network-information.js']);
        page.domContentLoaded();
        page.answerCall('NetworkStatus', 'getConnectionInfo', OK, 'wifi', 1);

        t.mock.timers.tick(4999);
        assert.equal(page.readyCount, 0);
        assert.deepEqual(page.logs.warn, []);
        t.mock.timers.tick(1);
        assert.equal(page.readyCount, 1);
        assert.deepEqual(page.logs.warn.map(([text]) => text), [
            'Tevara: the Device plugin did not answer within 5 seconds; ' +
                'deviceready no longer waits for it',
        ]);

        // Its late answer still fills window.device, and deviceready does not fire again.
        page.answerCall('Device', 'getDeviceInfo', OK, { uuid: 'late' });
        assert.equal(page.context.device.uuid, 'late');
        assert.equal(page.readyCount, 1);
    });

    test('a hold released in time neither warns nor lets go of another hold', (t) => {
        t.mock.timers.enable({ apis: ['setTimeout'] });
        const page = loadPage([]);
        page.run("var early = tevara.holdDeviceReady('early');");
        t.mock.timers.tick(3000);
        page.run("var late = tevara.holdDeviceReady('late'); early();");
        page.domContentLoaded();
        t.mock.timers.tick(2500); // past the first hold's five seconds
        assert.deepEqual([page.readyCount, page.logs.warn], [0, []]);
        t.mock.timers.tick(2500);
        assert.equal(page.readyCount, 1);
        assert.equal(page.logs.warn.length, 1);
        assert.match(page.logs.warn[0][0], /^Tevara: late did not answer/);
    });
});
