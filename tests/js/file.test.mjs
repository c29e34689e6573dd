import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { settle } from './bridge-harness.mjs';
import { ERROR, OK, loadPage } from './page-modules.mjs';

const IO_EXCEPTION = 6;
const ENCODING_ERR = 5;

const DOCS = {
    isFile: false,
    isDirectory: true,
    name: 'docs',
    fullPath: '/docs/',
    filesystemName: 'persistent',
    nativeURL: 'file:///home/u/Documents/docs/',
};
const NOTE = {
    isFile: true,
    isDirectory: false,
    name: 'a b.txt',
    fullPath: '/docs/a b.txt',
    filesystemName: 'persistent',
    nativeURL: 'file:///home/u/Documents/docs/a%20b.txt',
};
const ROOT = { ...DOCS, name: '/', fullPath: '/', nativeURL: 'file:///home/u/Documents/' };
const ROOT_URL = 'tevfile://localhost/persistent/';
const DOCS_URL = 'tevfile://localhost/persistent/docs/';
const NOTE_URL = 'tevfile://localhost/persistent/docs/a%20b.txt';

function filePage(options) {
    const page = loadPage(['file.js'], options);
    page.context.Blob = Blob;
    page.domContentLoaded();
    page.file = page.context.tevara.plugins.file;
    // Calls file[method](...args); answers with the commands the call posted, once there are
    // some (a Blob is read before anything is posted) or the call has settled.
    page.call = async (method, ...args) => {
        const before = page.posted.length;
        let settled = false;
        const promise = page.file[method](...args);
        promise.then(
            () => (settled = true),
            () => (settled = true)
        );
        for (let turn = 0; turn < 100 && page.posted.length === before && !settled; turn++) {
            await settle();
        }
        return { promise, posted: page.posted.slice(before), settled: () => settled };
    };
    return page;
}

// Answers from the page's realm as plain data of this realm, so deepEqual can compare them.
function plain(value) {
    if (Object.prototype.toString.call(value) === '[object ArrayBuffer]') {
        return { bytes: [...new Uint8Array(value)] };
    }
    return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

async function rejection(promise) {
    try {
        await promise;
    } catch (error) {
        return error;
    }
    assert.fail('the call did not fail');
}

describe('tevara.plugins.file', () => {
    test('names the file error codes and the file-system types', () => {
        const page = filePage();
        assert.deepEqual(plain(page.file.FileError), {
            NOT_FOUND_ERR: 1,
            SECURITY_ERR: 2,
            ABORT_ERR: 3,
            NOT_READABLE_ERR: 4,
            ENCODING_ERR: 5,
            NO_MODIFICATION_ALLOWED_ERR: 6,
            INVALID_STATE_ERR: 7,
            SYNTAX_ERR: 8,
            INVALID_MODIFICATION_ERR: 9,
            QUOTA_EXCEEDED_ERR: 10,
            TYPE_MISMATCH_ERR: 11,
            PATH_EXISTS_ERR: 12,
        });
        assert.deepEqual(plain(page.file.LocalFileSystem), { TEMPORARY: 0, PERSISTENT: 1 });
        assert.ok(Object.isFrozen(page.file.FileError));
        assert.equal(page.context.tevara.require('tevara-plugin-file/file'), page.file);
    });

    test('toURL escapes every path segment so the plugin reads back the same path', () => {
        const page = filePage();
        const cases = [
            [{ filesystemName: 'persistent', fullPath: '/' }, 'tevfile://localhost/persistent/'],
            [{ filesystemName: 'temporary', fullPath: '' }, 'tevfile://localhost/temporary'],
            [DOCS, DOCS_URL],
            [NOTE, NOTE_URL],
            [
                { filesystemName: 'persistent', fullPath: '/My Dir/100% [draft].txt' },
                'tevfile://localhost/persistent/My%20Dir/100%25%20%5Bdraft%5D.txt',
            ],
            // '#' and '?' would start a fragment or a query and cut the name short
            [
                { filesystemName: 'persistent', fullPath: '/a#1?.txt' },
                'tevfile://localhost/persistent/a%231%3F.txt',
            ],
            [
                { filesystemName: 'persistent', fullPath: '/naïve ☃.txt' },
                'tevfile://localhost/persistent/na%C3%AFve%20%E2%98%83.txt',
            ],
            // the root file system's full paths have no leading '/'
            [
                { filesystemName: 'root', fullPath: 'etc/hosts' },
                'tevfile://localhost/root/etc/hosts',
            ],
        ];
        for (const [entry, url] of cases) {
            assert.equal(page.file.toURL(entry), url, entry.fullPath);
        }
        assert.throws(() => page.file.toURL({ name: 'x' }), { name: 'TypeError' });
    });

    test('each call posts its File command and resolves with the answer', async () => {
        const bytes = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9];
        const cases = [
            {
                call: ['requestFileSystem', 1],
                posted: ['requestFileSystem', [1, 0]],
                answer: { name: 'persistent', root: ROOT },
            },
            {
                call: ['requestFileSystem', 0, 1024],
                posted: ['requestFileSystem', [0, 1024]],
                answer: { name: 'temporary', root: ROOT },
            },
            {
                call: ['requestAllFileSystems'],
                posted: ['requestAllFileSystems', []],
                answer: [ROOT],
            },
            {
                call: ['requestAllPaths'],
                posted: ['requestAllPaths', []],
                answer: { documentsDirectory: 'file:///home/u/Documents/' },
            },
            {
                call: ['resolve', 'tevfile://localhost/persistent/a b.txt'],
                posted: ['resolveLocalFileSystemURI', ['tevfile://localhost/persistent/a b.txt']],
                answer: NOTE,
            },
            {
                call: ['getFile', DOCS, 'a b.txt', { create: true }],
                posted: ['getFile', [DOCS_URL, 'a b.txt', { create: true, exclusive: false }]],
                answer: NOTE,
            },
            {
                // getDir is not a caller's option: getFile stays a file look-up
                call: ['getFile', DOCS_URL, 'x/y.txt', { create: 1, exclusive: 'yes', getDir: 1 }],
                posted: ['getFile', [DOCS_URL, 'x/y.txt', { create: true, exclusive: true }]],
                answer: NOTE,
            },
            {
                call: ['getDirectory', ROOT, 'docs'],
                posted: ['getDirectory', [ROOT_URL, 'docs', { create: false, exclusive: false }]],
                answer: DOCS,
            },
            { call: ['getParent', NOTE], posted: ['getParent', [NOTE_URL]], answer: DOCS },
            {
                call: ['getMetadata', NOTE_URL],
                posted: ['getFileMetadata', [NOTE_URL]],
                answer: { fullPath: '/docs/a b.txt', type: 'text/plain', name: 'a b.txt', size: 5 },
            },
            {
                call: ['setMetadata', NOTE, { 'com.apple.MobileBackup': 1 }],
                posted: ['setMetadata', [NOTE_URL, { 'com.apple.MobileBackup': 1 }]],
                answer: null,
                resolved: undefined,
            },
            {
                call: ['remove', NOTE],
                posted: ['remove', [NOTE_URL]],
                answer: null,
                resolved: undefined,
            },
            {
                call: ['removeRecursively', DOCS],
                posted: ['removeRecursively', [DOCS_URL]],
                answer: null,
                resolved: undefined,
            },
            // without a new name only two arguments go: the plugin then keeps the source's name
            {
                call: ['copyTo', NOTE, ROOT],
                posted: ['copyTo', [NOTE_URL, ROOT_URL]],
                answer: { ...NOTE, fullPath: '/a b.txt' },
            },
            {
                call: ['moveTo', NOTE, DOCS, 'c.txt'],
                posted: ['moveTo', [NOTE_URL, DOCS_URL, 'c.txt']],
                answer: { ...NOTE, name: 'c.txt', fullPath: '/docs/c.txt' },
            },
            { call: ['readEntries', DOCS], posted: ['readEntries', [DOCS_URL]], answer: [NOTE] },
            {
                call: ['readAsText', NOTE],
                posted: ['readAsText', [NOTE_URL, 'UTF-8', 0, -1]],
                answer: 'héllo',
            },
            {
                call: ['readAsText', NOTE, 'utf-8', 2, 5],
                posted: ['readAsText', [NOTE_URL, 'utf-8', 2, 5]],
                answer: 'llo',
            },
            {
                call: ['readAsDataURL', NOTE],
                posted: ['readAsDataURL', [NOTE_URL, 0, -1]],
                answer: 'data:text/plain;base64,aGk=',
            },
            {
                call: ['readAsArrayBuffer', NOTE, 1, 4],
                posted: ['readAsArrayBuffer', [NOTE_URL, 1, 4]],
                answer: { TEVType: 'ArrayBuffer', data: 'AQID' },
                resolved: { bytes: [1, 2, 3] },
            },
            {
                call: ['readAsBinaryString', NOTE, 3],
                posted: ['readAsBinaryString', [NOTE_URL, 3, -1]],
                answer: 'ÿ\u0000a',
            },
            {
                call: ['write', NOTE, 'héllo'],
                posted: ['write', [NOTE_URL, 'héllo', 0]],
                answer: 6,
            },
            {
                // a view sends its own bytes, not its whole buffer
                call: ['write', NOTE, new Uint8Array(bytes).subarray(2, 5), 7],
                posted: ['write', [NOTE_URL, { TEVType: 'ArrayBuffer', data: 'AgME' }, 7]],
                answer: 3,
            },
            {
                call: ['write', NOTE, new Uint8Array([255, 0]).buffer],
                posted: ['write', [NOTE_URL, { TEVType: 'ArrayBuffer', data: '/wA=' }, 0]],
                answer: 2,
            },
            {
                call: ['write', NOTE, new Blob(['hi ', new Uint8Array([0xe2, 0x98, 0x83])]), 2],
                posted: ['write', [NOTE_URL, { TEVType: 'ArrayBuffer', data: 'aGkg4piD' }, 2]],
                answer: 6,
            },
            { call: ['truncate', NOTE, 3], posted: ['truncate', [NOTE_URL, 3]], answer: 3 },
            {
                call: ['getFreeDiskSpace'],
                posted: ['getFreeDiskSpace', []],
                answer: '123456789012',
                resolved: 123456789012,
            },
        ];
        for (const { call, posted, answer, ...rest } of cases) {
            const label = JSON.stringify(call);
            const page = filePage();
            const made = await page.call(...call);
            assert.deepEqual(
                made.posted.map(([, service, action, args]) => [service, action, args]),
                [['File', ...posted]],
                label
            );
            assert.equal(made.settled(), false, `${label} settled before its answer`);
            page.answer(made.posted[0][0], OK, answer);
            const expected = 'resolved' in rest ? rest.resolved : answer;
            assert.deepEqual(plain(await made.promise), expected, label);
        }
    });

    test('failures reject with an Error whose code is the file error code', async () => {
        const cases = [
            [IO_EXCEPTION, 1, 1, 'File.getFile: NOT_FOUND_ERR (1)'],
            [ERROR, 5, 5, 'File.getFile: ENCODING_ERR (5)'],
            [IO_EXCEPTION, 12, 12, 'File.getFile: PATH_EXISTS_ERR (12)'],
            [IO_EXCEPTION, 42, 42, 'File.getFile: file error (42)'],
            [ERROR, 'Invalid parameter type', null, 'File.getFile: Invalid parameter type'],
            [ERROR, null, null, 'File.getFile: failed'],
        ];
        for (const [status, message, code, text] of cases) {
            const page = filePage();
            const made = await page.call('getFile', DOCS, 'a b.txt');
            page.answer(made.posted[0][0], status, message);
            const error = await rejection(made.promise);
            assert.equal(Object.prototype.toString.call(error), '[object Error]', text);
            assert.deepEqual([error.code, error.message], [code, text]);
        }
    });

    test('a missing native bridge rejects with the reason and no code', async () => {
        const page = filePage({ bridge: false });
        const error = await rejection(page.file.readEntries(DOCS));
        assert.equal(error.code, null);
        assert.match(error.message, /^File\.readEntries: .*native bridge .* not available/);
    });

    test('bad arguments reject before anything reaches the plugin', async () => {
        const cases = [
            // the plugin would take '?' as a query and '#' as a fragment: a different name
            [['getFile', DOCS, 'a?b.txt', { create: true }], { code: ENCODING_ERR }],
            [['getDirectory', DOCS, 'x#y', { create: true }], { code: ENCODING_ERR }],
            [['copyTo', NOTE, DOCS, 'n#1.txt'], { code: ENCODING_ERR }],
            [['moveTo', NOTE, DOCS, null], { name: 'TypeError' }],
            [['getFile', DOCS, null], { name: 'TypeError' }],
            [['getFile', DOCS, 'a.txt', 'create'], { name: 'TypeError' }],
            [['getParent', { name: 'a.txt' }], { name: 'TypeError' }],
            [['readEntries', 42], { name: 'TypeError' }],
            [['write', NOTE, { text: 'hi' }], { name: 'TypeError' }],
            [['write', NOTE, 42], { name: 'TypeError' }],
            [['write', NOTE, 'hi', '3'], { name: 'TypeError' }],
            [['readAsText', NOTE, 'UTF-8', 1.5], { name: 'TypeError' }],
            [['readAsArrayBuffer', NOTE, 0, '9'], { name: 'TypeError' }],
            [['truncate', NOTE], { name: 'TypeError' }],
            [['requestFileSystem', '1'], { name: 'TypeError' }],
            [['setMetadata', NOTE, null], { name: 'TypeError' }],
        ];
        for (const [call, expected] of cases) {
            const page = filePage();
            const made = await page.call(...call);
            assert.deepEqual(made.posted, [], JSON.stringify(call));
            const error = await rejection(made.promise);
            for (const [key, value] of Object.entries(expected)) {
                assert.equal(error[key], value, `${JSON.stringify(call)} ${key}`);
            }
        }
    });

    test('an odd free-space answer rejects instead of giving a wrong number', async () => {
        for (const answer of [12, '', '12 bytes', '-1']) {
            const page = filePage();
            const made = await page.call('getFreeDiskSpace');
            page.answer(made.posted[0][0], OK, answer);
            const error = await rejection(made.promise);
            assert.match(error.message, /odd answer/, JSON.stringify(answer));
        }
    });

    test('answers reach their own calls in any order', async () => {
        const page = filePage();
        const first = await page.call('readAsText', NOTE);
        const second = await page.call('readAsText', DOCS_URL + 'b.txt');
        page.answer(second.posted[0][0], OK, 'second');
        page.answer(first.posted[0][0], IO_EXCEPTION, 1);
        assert.equal(await second.promise, 'second');
        assert.equal((await rejection(first.promise)).code, 1);
    });
});
