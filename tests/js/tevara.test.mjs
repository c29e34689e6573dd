import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { commandsIn, evalJsScript, loadBridge, settle } from './bridge-harness.mjs';

const CALLBACK_ID = /^[A-Za-z0-9._-]{0,100}$/;
const NO_RESULT = 0;
const OK = 1;
const ERROR = 9;
const EXEC = "tevara.require('tevara/exec')";

// success and fail functions that record their calls, copied into this realm
function recorder() {
    const calls = [];
    return {
        calls,
        success: (...args) => calls.push(['success', ...structuredClone(args)]),
        fail: (...args) => calls.push(['fail', ...structuredClone(args)]),
    };
}

// the wire form of a binary value
function binary(data) {
    return { TEVType: 'ArrayBuffer', data };
}

describe('exec', () => {
    test('posts [callbackId, service, action, args] with binary arguments as Base64', () => {
        const page = loadBridge();
        const { success, fail } = recorder();
        const whole = Uint8Array.of(9, 0, 1, 2, 9);
        const cases = [
            {
                call: [success, fail, 'Device', 'getDeviceInfo', [1, 'a', { b: [true] }, null]],
                id: /^Device\d+$/,
                args: [1, 'a', { b: [true] }, null],
            },
            { call: [null, undefined, 'Toast', 'show'], id: null, args: [] },
            {
                call: [success, null, 'File', 'write', [whole.subarray(1, 4), whole.buffer, 'x']],
                id: /^File\d+$/,
                args: [binary('AAEC'), binary('CQABAgk='), 'x'],
            },
            {
                call: [null, fail, 'File', 'write', [new DataView(whole.buffer, 4, 1), [whole]]],
                id: /^File\d+$/,
                // Only the top level is converted; a nested typed array is plain JSON.
                args: [binary('CQ=='), [{ 0: 9, 1: 0, 2: 1, 3: 2, 4: 9 }]],
            },
        ];
        for (const { call, id, args } of cases) {
            page.exec(...call);
            const [callbackId, service, action, sentArgs] = page.posted.at(-1);
            if (id === null) {
                assert.equal(callbackId, null);
            } else {
                assert.match(callbackId, id);
            }
            assert.deepEqual([service, action, sentArgs], [call[2], call[3], args]);
        }
        assert.equal(page.posted.length, cases.length);
    });

    test('callback ids are unique and at most 100 characters of A-Z a-z 0-9 . _ -', () => {
        const page = loadBridge();
        const cases = [
            ['Device', /^Device\d+$/],
            ['my service: "x\'y"', /^myservicexy\d+$/],
            ['a.b_c-d', /^a\.b_c-d\d+$/],
            ['ünïcode', /^ncode\d+$/],
            ['S'.repeat(300), /^S+\d+$/],
        ];
        const seen = new Set();
        for (const [service, expected] of cases) {
            for (let i = 0; i < 3; i++) {
                page.exec(() => {}, null, service, 'act', []);
                const id = page.posted.at(-1)[0];
                assert.match(id, expected);
                assert.match(id, CALLBACK_ID);
                assert.ok(!seen.has(id), `id ${id} given twice`);
                seen.add(id);
            }
        }
    });

    test('rejects malformed calls with a TypeError and posts nothing', () => {
        const page = loadBridge();
        const cases = [
            [null, null, 42, 'act', []],
            [null, null, 'Svc', undefined, []],
            ['not a function', null, 'Svc', 'act', []],
            [null, null, 'Svc', 'act', 'not an array'],
        ];
        for (const call of cases) {
            assert.throws(() => page.exec(...call), (error) => error.name === 'TypeError');
        }
        assert.equal(page.posted.length, 0);
    });

    test('without the native bridge a call fails asynchronously, never throws', async () => {
        const page = loadBridge({ bridge: false });
        const { calls, success, fail } = recorder();
        page.exec(success, fail, 'Device', 'getDeviceInfo', []);
        page.exec(success, null, 'Device', 'getDeviceInfo', []);
        page.exec(null, null, 'Device', 'getDeviceInfo', []);
        assert.deepEqual(calls, []);
        await settle();
        assert.equal(calls.length, 1);
        assert.equal(calls[0][0], 'fail');
        assert.match(calls[0][1], /Device\.getDeviceInfo.*native bridge.*not available/);
        assert.equal(page.logs.error.length, 2, 'calls without fail callback are logged');
    });

    test('a message the native handler cannot take fails the call', async () => {
        const page = loadBridge({
            postMessage: () => {
                throw new Error('DataCloneError: the object can not be cloned');
            },
        });
        const { calls, success, fail } = recorder();
        page.exec(success, fail, 'Http', 'post', [() => {}]);
        await settle();
        assert.equal(calls.length, 1);
        assert.match(calls[0][1], /^Tevara: cannot send Http\.post: DataCloneError/);
    });
});

describe('nativeCallback', () => {
    function startCall(page) {
        const rec = recorder();
        page.exec(rec.success, rec.fail, 'Svc', 'act', []);
        return { ...rec, id: page.posted.at(-1)[0] };
    }

    test('routes answers by status and keeps the call only with keepCallback', () => {
        const cases = [
            { status: OK, keep: 0, message: { a: 1 }, first: [['success', { a: 1 }]] },
            { status: OK, keep: 1, message: 'p', first: [['success', 'p']], stillOpen: true },
            { status: ERROR, keep: 0, message: 'boom', first: [['fail', 'boom']] },
            { status: 2, keep: 0, message: null, first: [['fail', null]] },
            { status: 7, keep: 1, message: 3.5, first: [['fail', 3.5]], stillOpen: true },
            { status: NO_RESULT, keep: 1, message: 'ignored', first: [], stillOpen: true },
            { status: NO_RESULT, keep: 0, message: 'ignored', first: [] },
        ];
        for (const { status, keep, message, first, stillOpen } of cases) {
            const page = loadBridge();
            const { calls, id } = startCall(page);
            assert.equal(page.answer(id, status, message, keep), '');
            assert.deepEqual(calls, first, `status ${status} keep ${keep}`);
            page.answer(id, OK, 'later');
            const later = stillOpen ? [['success', 'later']] : [];
            assert.deepEqual(calls, [...first, ...later], `status ${status} keep ${keep}`);
        }
    });

    test('turns ArrayBuffer and MultiPart messages into binary values and arguments', () => {
        const cases = [
            { message: binary('AAEC/w=='), args: [Uint8Array.of(0, 1, 2, 255).buffer] },
            { message: binary(''), args: [new ArrayBuffer(0)] },
            {
                message: {
                    TEVType: 'MultiPart',
                    messages: [binary('AQ=='), 'x', { k: [1] }, null],
                },
                args: [Uint8Array.of(1).buffer, 'x', { k: [1] }, null],
            },
            { message: { TEVType: 'MultiPart', messages: [] }, args: [] },
            { message: { TEVType: 'Other', data: 'AQ' }, args: [{ TEVType: 'Other', data: 'AQ' }] },
        ];
        for (const { message, args } of cases) {
            const page = loadBridge();
            const { calls, id } = startCall(page);
            page.answer(id, OK, message);
            assert.equal(calls.length, 1);
            assert.equal(calls[0][0], 'success');
            assert.deepStrictEqual(calls[0].slice(1), args);
        }
    });

    test('a 1 MiB buffer keeps every byte on the way to native code and back', () => {
        const page = loadBridge();
        const original = new Uint8Array(1 << 20);
        for (let i = 0; i < original.length; i++) {
            original[i] = (i * 2654435761) >>> 24;
        }
        const { calls, success } = recorder();
        page.exec(success, null, 'File', 'echo', [original]);
        const sent = page.posted[0][3][0];
        assert.equal(sent.TEVType, 'ArrayBuffer');
        assert.equal(sent.data, Buffer.from(original).toString('base64'));
        page.answer(page.posted[0][0], OK, sent);
        assert.ok(Buffer.from(calls[0][1]).equals(Buffer.from(original)));
    });

    test('a large ArrayBuffer answer sent in parts is joined for its callback', () => {
        const page = loadBridge();
        const first = startCall(page);
        const other = startCall(page);
        const parts = (id, chunks) =>
            chunks.forEach((chunk) => page.run(`${EXEC}.nativeBinaryPart('${id}','${chunk}')`));
        parts(first.id, ['AAEC', 'AwQ=']); // 0 1 2 | 3 4
        parts(other.id, ['CQ==']);
        page.answer(first.id, OK, { TEVType: 'ArrayBufferParts' }, 1);
        parts(first.id, ['BQ==']);
        page.answer(first.id, OK, { TEVType: 'ArrayBufferParts' });
        page.answer(other.id, ERROR, { TEVType: 'ArrayBufferParts' });
        const bytes = (call) => call.calls.map(([kind, buffer]) => [kind, [...new Uint8Array(buffer)]]);
        assert.deepEqual(bytes(first), [
            ['success', [0, 1, 2, 3, 4]],
            ['success', [5]],
        ]);
        assert.deepEqual(bytes(other), [['fail', [9]]]);
    });

    test('an answer that cannot be decoded reaches fail, never success', () => {
        const cases = [
            binary('not base64!'),
            { TEVType: 'ArrayBuffer' },
            { TEVType: 'MultiPart', messages: 'none' },
            { TEVType: 'MultiPart', messages: [binary(5)] },
        ];
        for (const message of cases) {
            const page = loadBridge();
            const { calls, id } = startCall(page);
            page.answer(id, OK, message);
            assert.equal(calls.length, 1, JSON.stringify(message));
            assert.equal(calls[0][0], 'fail');
            assert.match(calls[0][1], new RegExp(`^Tevara: cannot decode the answer to ${id}: `));
        }
    });

    test('a throwing callback is reported and the bridge goes on', () => {
        const page = loadBridge();
        const received = [];
        const throwing = () => {
            page.exec(null, null, 'Log', 'before', []);
            throw new Error('page bug');
        };
        page.exec(throwing, null, 'Svc', 'act', []);
        const throwingId = page.posted[0][0];
        page.exec((value) => received.push(value), null, 'Svc', 'act', []);
        const healthyId = page.posted[1][0];

        const batch = page.answer(throwingId, OK, 'a');
        assert.deepEqual(JSON.parse(batch), [[null, 'Log', 'before', []]]);
        assert.equal(page.logs.error.length, 1);
        assert.match(page.logs.error[0][0], new RegExp(throwingId));
        assert.equal(page.logs.error[0][1].message, 'page bug');

        page.answer(throwingId, OK, 'again');
        page.answer(healthyId, OK, 'b');
        assert.deepEqual(received, ['b']);
        assert.equal(page.logs.error.length, 1);
    });

    test('answers for unknown callback ids are ignored', () => {
        const page = loadBridge();
        assert.equal(page.answer('Nobody123', OK, 'x'), '');
        assert.equal(page.answer('INVALID', ERROR, 'x'), '');
        assert.deepEqual(page.logs.error, []);
    });
});

describe('message replies', () => {
    // A native handler that answers each posted command with the reply text `replyFor` gives.
    function replyingBridge(replyFor) {
        const posted = [];
        const messages = [];
        const page = loadBridge({
            postMessage: (message) => {
                messages.push(message);
                posted.push(...commandsIn(message));
                return Promise.resolve(replyFor(posted.at(-1), posted.length));
            },
        });
        return { page, posted, messages };
    }

    test('answers in the reply reach their callbacks in order, after exec returns', async () => {
        const { calls, success, fail } = recorder();
        const { page, posted } = replyingBridge((message, count) =>
            count === 1
                ? null
                : JSON.stringify([
                      [posted[0][0], OK, 'progress', 1],
                      [message[0], OK, binary('AQI='), 0],
                      [posted[0][0], ERROR, 'stopped', 0],
                  ])
        );
        page.exec(success, fail, 'Watch', 'start', []);
        page.exec(success, fail, 'Echo', 'echo', [Uint8Array.of(1, 2)]);
        assert.deepEqual(calls, [], 'nothing is delivered inside exec');
        await settle();
        assert.equal(calls.length, 3);
        assert.deepEqual(calls[0], ['success', 'progress']);
        assert.deepEqual([...new Uint8Array(calls[1][1])], [1, 2]);
        assert.deepEqual(calls[2], ['fail', 'stopped']);
        assert.equal(page.answer(posted[0][0], OK, 'late'), '', 'the ended call is gone');
        assert.equal(calls.length, 3);
    });

    test('commands issued while a reply is awaited go over as one batch after it', async () => {
        const { calls, success, fail } = recorder();
        const { page, posted, messages } = replyingBridge((message) =>
            JSON.stringify([[message[0], OK, message[1], 0]])
        );
        for (const service of ['First', 'Second', 'Third']) page.exec(success, fail, service, 'act', []);
        assert.equal(messages.length, 1, 'the first goes at once, the others wait for its reply');
        await settle();
        assert.deepEqual(posted.map((command) => command[1]), ['First', 'Second', 'Third']);
        assert.equal(messages.length, 2);
        assert.deepEqual(JSON.parse(messages[1]).map((command) => command[1]), ['Second', 'Third']);
        assert.deepEqual(calls.map((call) => call[1]), ['First', 'Third']);
    });

    test('long texts travel as values both ways, in the order of their calls', async () => {
        const long = 'tevara-'.repeat(10000); // over 64 Ki characters
        const { calls, success, fail } = recorder();
        const { page, posted, messages } = replyingBridge((command, count) =>
            count === 1
                ? [
                      JSON.stringify([
                          [command[0], OK, 'progress', 1],
                          [command[0], OK, null, 0, 1],
                      ]),
                      long + '!',
                  ]
                : JSON.stringify([[command[0], OK, 'last', 0]])
        );
        const options = { mode: 'as sent' };
        page.exec(success, fail, 'Echo', 'echo', [long, options, undefined]);
        options.mode = 'changed later';
        page.exec(success, fail, 'Echo', 'echo', [Uint8Array.of(1)]);
        page.exec(success, fail, 'Echo', 'echo', ['short', long]);
        assert.equal(messages.length, 1, 'the others wait for the reply');
        assert.ok(Array.isArray(messages[0]), 'a long text goes in a batch value, not in text');
        // The long text by name, and the rest as the page's JSON text would have it.
        const shown = (value) => JSON.stringify(value, (key, v) => (v === long ? 'LONG' : v));
        assert.equal(
            shown(messages[0][0].slice(1)),
            shown(['Echo', 'echo', [long, { mode: 'as sent' }, null]])
        );
        await settle();
        assert.deepEqual(
            calls.map((call) => shown(call[1])),
            ['"progress"', shown(long + '!'), '"last"']
        );
        assert.equal(messages.length, 2);
        assert.ok(Array.isArray(messages[1]), 'the waiting ones go together as one value');
        assert.equal(
            shown(posted.slice(1).map((command) => command[3])),
            shown([[binary('AQ==')], ['short', long]])
        );
        assert.equal(typeof page.run(`${EXEC}.nativeFetchMessages()`), 'string');
    });

    test('a command naming a member with NUL goes as JSON text, long texts or not', async () => {
        const long = 'tevara-'.repeat(10000);
        const named = { 'a\u0000b': 1, plain: 2 };
        const { page, posted, messages } = replyingBridge(() => null);
        page.exec(null, null, 'Echo', 'echo', [long, named]);
        page.exec(null, null, 'Echo', 'echo', [long]);
        page.exec(null, null, 'Echo', 'echo', [named]);
        await settle();
        // Native code reads member names of a value only up to NUL: text keeps them whole.
        assert.equal(typeof messages[0], 'string');
        assert.equal(typeof messages[1], 'string', 'a batch with such a command goes as text');
        assert.equal(messages.length, 2);
        assert.deepEqual(
            posted.map((command) => command[3]),
            [[long, named], [long], [named]]
        );
        page.exec(null, null, 'Echo', 'echo', [long, { plain: 2 }]);
        assert.ok(Array.isArray(messages[2]), 'without such a name a long text goes as a value');
    });

    test('commands waiting for a reply go ahead of those issued in a later callback', async () => {
        const { page, posted } = replyingBridge(() => null);
        page.exec(() => page.exec(null, null, 'Inner', 'act', []), null, 'First', 'act', []);
        page.exec(null, null, 'Waiting', 'act', []);
        // A background answer arrives as a script before the reply does.
        const batch = page.answer(posted[0][0], OK, null);
        assert.deepEqual(JSON.parse(batch).map((command) => command[1]), ['Waiting', 'Inner']);
        await settle();
        assert.equal(posted.length, 1, 'nothing is handed over twice');
    });

    test('answers in scripts that overtake a reply wait for it, in order', async () => {
        const { calls, success, fail } = recorder();
        let sendReply;
        const posted = [];
        const page = loadBridge({
            postMessage: (message) => {
                posted.push(...commandsIn(message));
                return new Promise((resolve) => (sendReply = resolve));
            },
        });
        page.exec(success, fail, 'Stream', 'start', []);
        const id = posted[0][0];
        // Native code answered in the reply, then sent more as scripts; the scripts came first.
        page.run(`${EXEC}.nativeReplies(1)`);
        assert.equal(page.answer(id, OK, 'second', 1), '');
        assert.equal(
            page.run(
                `${EXEC}.nativeEvalAndFetch(function(){${EXEC}.nativeCallback('${id}',1,"third",0, 1)})`
            ),
            ''
        );
        assert.deepEqual(calls, [], 'held until the reply is in');
        sendReply(JSON.stringify([[id, OK, 'first', 1]]));
        await settle();
        assert.deepEqual(calls.map((call) => call[1]), ['first', 'second', 'third']);
        // Scripts after the reply run at once again.
        page.exec(success, fail, 'Other', 'act', []);
        page.run(`${EXEC}.nativeReplies(1)`);
        page.answer(posted.at(-1)[0], OK, 'now');
        assert.equal(calls.at(-1)[1], 'now');
    });

    test('commands issued in a callback from a reply are posted at once', async () => {
        const { page, posted } = replyingBridge((message) =>
            message[1] === 'First' ? JSON.stringify([[message[0], OK, null, 0]]) : null
        );
        page.exec(() => page.exec(null, null, 'Second', 'act', []), null, 'First', 'act', []);
        await settle();
        assert.deepEqual(
            posted.map((command) => command[1]),
            ['First', 'Second']
        );
        assert.equal(page.run(`${EXEC}.nativeFetchMessages()`), '');
    });

    test('an unreadable reply is reported and leaves the call open', async () => {
        const { calls, success, fail } = recorder();
        const { page, posted } = replyingBridge(() => '[not json');
        page.exec(success, fail, 'Svc', 'act', []);
        await settle();
        assert.equal(page.logs.error.length, 1);
        assert.match(String(page.logs.error[0][0]), /unreadable reply/);
        page.answer(posted[0][0], OK, 'later');
        assert.deepEqual(calls, [['success', 'later']]);
    });
});

describe('command hand-over while native code runs page code', () => {
    test('commands issued in a callback are returned once as batch text, not posted', () => {
        const page = loadBridge();
        const issueTwo = () => {
            page.exec(() => {}, null, 'Device', 'getDeviceInfo', []);
            page.exec(null, null, 'File', 'write', [Uint8Array.of(1, 2), 'x']);
        };
        page.exec(issueTwo, null, 'Svc', 'act', []);
        const batch = page.answer(page.posted[0][0], OK, null);
        assert.equal(page.posted.length, 1);
        const commands = JSON.parse(batch);
        assert.equal(commands.length, 2);
        assert.match(commands[0][0], /^Device\d+$/);
        assert.deepEqual(commands[0].slice(1), ['Device', 'getDeviceInfo', []]);
        assert.deepEqual(commands[1], [null, 'File', 'write', [binary('AQI='), 'x']]);

        assert.equal(page.run(`${EXEC}.nativeFetchMessages()`), '');
        page.exec(null, null, 'After', 'act', []);
        assert.deepEqual(page.posted.at(-1), [null, 'After', 'act', []]);
    });

    test('nested native calls hand the commands over from the outermost call only', () => {
        const page = loadBridge();
        const { calls, success } = recorder();
        const onAnswer = (value) => {
            success(value);
            page.exec(null, null, 'Inner', 'act', [value]);
        };
        page.exec(onAnswer, null, 'Svc', 'act', []);
        const id = page.posted[0][0];
        const body =
            `window.innerResult = ${EXEC}.nativeCallback('${id}',1,"v",0, 1);` +
            `${EXEC}(null, null, 'Outer', 'act', []);`;
        const batch = page.run(evalJsScript(body));
        assert.equal(page.context.innerResult, '');
        assert.deepEqual(calls, [['success', 'v']]);
        assert.deepEqual(JSON.parse(batch), [
            [null, 'Inner', 'act', ['v']],
            [null, 'Outer', 'act', []],
        ]);
        assert.equal(page.posted.length, 1);
    });

    test('nativeFetchMessages takes the queue once; the outer call then returns nothing', () => {
        const page = loadBridge();
        const body =
            `${EXEC}(null, null, 'A', 'act', [1]);` +
            `window.fetched = ${EXEC}.nativeFetchMessages();` +
            `window.fetchedAgain = ${EXEC}.nativeFetchMessages();`;
        assert.equal(page.run(evalJsScript(body)), '');
        assert.deepEqual(JSON.parse(page.context.fetched), [[null, 'A', 'act', [1]]]);
        assert.equal(page.context.fetchedAgain, '');
        assert.equal(page.run(`${EXEC}.nativeFetchMessages()`), '');
    });

    test('a failing native script is reported and its queued commands still come back', () => {
        const page = loadBridge();
        const body = `${EXEC}(null, null, 'A', 'act', []); undefinedFunction();`;
        assert.deepEqual(JSON.parse(page.run(evalJsScript(body))), [[null, 'A', 'act', []]]);
        assert.equal(page.logs.error.length, 1);
        assert.equal(page.logs.error[0][1].name, 'ReferenceError');
        const next = page.run(evalJsScript(`${EXEC}(null, null, 'B', 'act', []);`));
        assert.equal(next, '[[null,"B","act",[]]]');
    });

    test('a command that cannot be queued as JSON fails its call only', async () => {
        const page = loadBridge();
        const { calls, fail } = recorder();
        const cyclic = {};
        cyclic.self = cyclic;
        page.context.cyclic = cyclic;
        page.context.recordFail = fail;
        const body =
            `${EXEC}(null, window.recordFail, 'Bad', 'act', [window.cyclic]);` +
            `${EXEC}(null, null, 'Good', 'act', []);`;
        assert.deepEqual(JSON.parse(page.run(evalJsScript(body))), [[null, 'Good', 'act', []]]);
        await settle();
        assert.equal(calls.length, 1);
        assert.match(calls[0][1], /^Tevara: cannot send Bad\.act: /);
    });
});

describe('deviceready', () => {
    test('fires once after DOMContentLoaded and runs listeners added later too', async () => {
        const page = loadBridge();
        page.context.seen = [];
        page.run("document.addEventListener('deviceready', (e) => seen.push('early:' + e.type));");
        await settle();
        assert.deepEqual(page.context.seen, []);

        page.domContentLoaded();
        page.domContentLoaded();
        assert.deepEqual(page.context.seen, ['early:deviceready']);

        // the open-URL relay's script, evaluated after the page has loaded
        page.context.handleOpenURL = (url) => page.context.seen.push('url:' + url);
        page.run(
            "document.addEventListener('deviceready',function(){" +
                "if (typeof handleOpenURL === 'function') { " +
                'handleOpenURL("showcase://open?item=7");}});'
        );
        page.run("document.addEventListener('deviceready', (e) => seen.push('late:' + e.type));");
        assert.equal(page.context.seen.length, 1, 'late listeners run after the adding script');
        await settle();
        assert.deepEqual(page.context.seen, [
            'early:deviceready',
            'url:showcase://open?item=7',
            'late:deviceready',
        ]);
    });

    test('a late listener removed before its turn, or added twice, runs at most once', async () => {
        const page = loadBridge();
        page.domContentLoaded();
        page.context.count = { removed: 0, twice: 0, handler: 0 };
        page.run(`
            const removed = () => count.removed++;
            const twice = () => count.twice++;
            document.addEventListener('deviceready', removed);
            document.removeEventListener('deviceready', removed);
            document.addEventListener('deviceready', twice);
            document.addEventListener('deviceready', twice);
            document.addEventListener('deviceready', { handleEvent() { count.handler++; } });
            document.addEventListener('deviceready', () => { throw new Error('listener bug'); });
        `);
        await settle();
        assert.deepEqual({ ...page.context.count }, { removed: 0, twice: 1, handler: 1 });
        assert.equal(page.logs.error.length, 1);
    });

    test('fires on its own when the script loads after DOMContentLoaded', async () => {
        const page = loadBridge({ readyState: 'complete' });
        page.context.fired = 0;
        page.run("document.addEventListener('deviceready', () => fired++);");
        await settle();
        assert.equal(page.context.fired, 1);
    });

    test('does not fire without the native bridge, and says so', async () => {
        const page = loadBridge({ bridge: false });
        page.context.fired = 0;
        page.run("document.addEventListener('deviceready', () => fired++);");
        page.domContentLoaded();
        await settle();
        assert.equal(page.context.fired, 0);
        assert.match(page.logs.warn[0][0], /native bridge.*deviceready will not fire/);
    });
});

describe('page events', () => {
    test('life-cycle scripts fire document events; only pause runs before returning', async () => {
        const page = loadBridge();
        page.context.seen = [];
        page.run(`
            for (const type of ['resign', 'pause', 'resume', 'active']) {
                document.addEventListener(type, function (e) {
                    seen.push(e.type);
                    ${EXEC}(null, null, 'Life', e.type, []);
                });
            }
        `);
        const cases = [
            { body: "tevara.fireDocumentEvent('resign');", type: 'resign', sync: false },
            { body: "tevara.fireDocumentEvent('pause', null, true);", type: 'pause', sync: true },
            { body: "tevara.fireDocumentEvent('resume');", type: 'resume', sync: false },
            { body: "tevara.fireDocumentEvent('active');", type: 'active', sync: false },
        ];
        for (const { body, type, sync } of cases) {
            page.context.seen = [];
            page.posted.length = 0;
            const batch = page.run(evalJsScript(body));
            assert.deepEqual(page.context.seen, sync ? [type] : [], type);
            await settle();
            assert.deepEqual(page.context.seen, [type], type);
            // a listener running inside the script queues its command; a detached one posts it
            const expected = [[null, 'Life', type, []]];
            assert.deepEqual(sync ? JSON.parse(batch) : page.posted, expected, type);
            assert.equal(sync ? page.posted.length : batch, sync ? 0 : '', type);
        }
        assert.deepEqual(page.logs.error, []);
    });

    test('document events keep their order when a pause follows detached events', async () => {
        const page = loadBridge();
        page.context.seen = [];
        page.run(`
            for (const type of ['resign', 'custom', 'pause', 'resume']) {
                document.addEventListener(type, (e) => seen.push(e.type));
            }
        `);
        page.run(evalJsScript("tevara.fireDocumentEvent('resign');"));
        page.run(evalJsScript("tevara.fireDocumentEvent('custom');"));
        page.run(evalJsScript("tevara.fireDocumentEvent('pause', null, true);"));
        assert.deepEqual(page.context.seen, ['resign', 'custom', 'pause']);
        page.run(evalJsScript("tevara.fireDocumentEvent('resume');"));
        await settle();
        assert.deepEqual(page.context.seen, ['resign', 'custom', 'pause', 'resume']);
    });

    test('event data is copied onto the event and kept as its detail', () => {
        const page = loadBridge();
        page.context.seen = [];
        page.run(`
            document.addEventListener('custom', (e) => seen.push([e.type, e.answer, e.detail]));
            const record = (e) => seen.push([e.type, e.keyboardHeight, e.detail]);
            window.addEventListener('native.keyboardshow', record);
            window.addEventListener('native.keyboardhide', record);
            tevara.plugins.Keyboard = { isVisible: false };
        `);
        page.run("tevara.fireDocumentEvent('custom', { answer: 42, type: 'spoofed' }, true);");
        // the keyboard plugin's scripts, as native code sends them
        page.run(
            evalJsScript(
                'tevara.plugins.Keyboard.isVisible = true; ' +
                    "tevara.fireWindowEvent('native.keyboardshow', { 'keyboardHeight': 301 }); "
            )
        );
        page.run(
            evalJsScript(
                'tevara.plugins.Keyboard.isVisible = false; ' +
                    "tevara.fireWindowEvent('native.keyboardhide'); "
            )
        );
        assert.deepEqual(structuredClone(page.context.seen), [
            ['custom', 42, { answer: 42, type: 'spoofed' }],
            ['native.keyboardshow', 301, { keyboardHeight: 301 }],
            ['native.keyboardhide', undefined, null],
        ]);
        assert.equal(page.context.tevara.plugins.Keyboard.isVisible, false);
        assert.deepEqual(page.logs.error, []);
    });
});

describe('module registry', () => {
    test('define and require share one instance; unknown and duplicate ids throw', () => {
        const page = loadBridge();
        page.run(`
            let made = 0;
            tevara.define('demo/counter', function (require, exports) {
                made++;
                exports.exec = require('tevara/exec');
            });
            window.same = tevara.require('demo/counter') === tevara.require('demo/counter');
            window.made = made;
            window.execShared = tevara.require('demo/counter').exec === ${EXEC};
        `);
        const { same, made, execShared } = page.context;
        assert.deepEqual([same, made, execShared], [true, 1, true]);
        assert.throws(
            () => page.run("tevara.require('demo/missing')"),
            /module "demo\/missing" is not defined/
        );
        assert.throws(
            () => page.run("tevara.define('tevara/exec', function () {})"),
            /already defined/
        );
    });
});
