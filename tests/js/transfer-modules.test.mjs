import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { settle } from './bridge-harness.mjs';
import { ERROR, OK, loadPage } from './page-modules.mjs';

function page(modules) {
    const loaded = loadPage(modules);
    loaded.domContentLoaded();
    return loaded;
}

async function rejection(promise) {
    try {
        await promise;
    } catch (error) {
        return error;
    }
    assert.fail('the call did not fail');
}

describe('tevara.plugins.fileTransfer', () => {
    test('progress answers reach onProgress and the final answer settles the transfer', async () => {
        const loaded = page(['file-transfer.js']);
        const events = [];
        const transfer = loaded.context.tevara.plugins.fileTransfer.download(
            'http://h/f', 'file:///d/f', { onProgress: (event) => events.push(event.loaded) });
        await settle();
        const [callbackId, service, action, args] = loaded.posted[0];
        assert.equal(service, 'FileTransfer');
        assert.equal(action, 'download');
        assert.deepEqual(JSON.parse(JSON.stringify(args)), ['http://h/f', 'file:///d/f', false, transfer.id, null]);
        const progress = (loaded) => ({ lengthComputable: true, loaded, total: 10 });
        loaded.answer(callbackId, OK, progress(4), 1);
        loaded.answer(callbackId, OK, progress(10), 1);
        loaded.answer(callbackId, OK, { name: 'f', fullPath: '/f', isFile: true });
        assert.equal((await transfer).name, 'f');
        assert.deepEqual(events, [4, 10]);

        transfer.abort();
        assert.deepEqual(JSON.parse(JSON.stringify(loaded.posted[1].slice(1))), ['FileTransfer', 'abort', [transfer.id]]);
    });

    test('a failure rejects with the transfer error code and the error object', async () => {
        const loaded = page(['file-transfer.js']);
        const upload = loaded.context.tevara.plugins.fileTransfer.upload('/f', 'http://h/u');
        await settle();
        const answer = { code: 3, source: '/f', target: 'http://h/u', http_status: 500, body: 'no' };
        loaded.answer(loaded.posted[0][0], ERROR, answer);
        const error = await rejection(upload);
        assert.equal(error.code, 3);
        assert.match(error.message, /^FileTransfer\.upload: CONNECTION_ERR \(3\)$/);
        assert.deepEqual(JSON.parse(JSON.stringify(error.nativeMessage)), answer);
        assert.equal((await rejection(loaded.context.tevara.plugins.fileTransfer.download(1, 'x'))).name, 'TypeError');
    });
});

describe('tevara.plugins.http', () => {
    test('requests post their arguments by position and parse the response type', async () => {
        const loaded = page(['advanced-http.js']);
        const http = loaded.context.tevara.plugins.http;
        const request = http.get('http://h/', { headers: { A: 'b' }, timeout: 5, responseType: 'json', id: 'r1' });
        await settle();
        const [callbackId, service, action, args] = loaded.posted[0];
        assert.equal(service, 'CordovaHttpPlugin');
        assert.equal(action, 'get');
        assert.deepEqual(JSON.parse(JSON.stringify(args)), ['http://h/', { A: 'b' }, 5, 5, true, 'json', 'r1']);
        loaded.answer(callbackId, OK, { status: 200, url: 'http://h/', headers: {}, data: '{"x":1}' });
        assert.equal((await request).data.x, 1);

        const posted = http.post('http://h/', { a: 1 }, { serializer: 'json', followRedirect: false });
        await settle();
        const [, , postAction, postArgs] = loaded.posted[1];
        assert.equal(postAction, 'post');
        assert.deepEqual(JSON.parse(JSON.stringify(postArgs)).slice(0, 8),
            ['http://h/', { a: 1 }, 'json', {}, 60, 60, false, 'text']);
        loaded.answer(loaded.posted[1][0], OK, { status: 201, data: 'made' });
        assert.equal((await posted).data, 'made');
    });

    test('a failure rejects with its status as the code', async () => {
        const loaded = page(['advanced-http.js']);
        const request = loaded.context.tevara.plugins.http.get('http://h/');
        await settle();
        loaded.answer(loaded.posted[0][0], ERROR, { status: -8, error: 'Request was aborted' });
        const error = await rejection(request);
        assert.equal(error.code, -8);
        assert.equal(error.message, 'Http.get: -8 Request was aborted');
        assert.equal(error.nativeMessage.error, 'Request was aborted');
    });
});
