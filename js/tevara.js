/*
 * tevara.js: the page side of the Tevara bridge.
 *
 * Load it with a plain <script> before the app's own scripts. It defines the global `tevara`:
 *
 *   tevara.require(id), tevara.define(id, factory)
 *       A small module registry. Built in: 'tevara/exec' and 'tevara/base64'. A factory is
 *       called once, on first require, as factory(require, exports, module).
 *   tevara.require('tevara/exec')(success, fail, service, action, args)
 *       Runs a native plugin action. `success` gets the answers with status OK, `fail` every
 *       other answer; omit both when no answer is wanted. ArrayBuffers and typed arrays at the
 *       top level of `args` travel as binary data. When the native bridge is missing, `fail`
 *       is called (asynchronously, like every answer) with a text that says so.
 *   tevara.fireDocumentEvent(type, data, bNoDetach), tevara.fireWindowEvent(type, data)
 *       Dispatch an event on document / window. The members of `data` are copied onto the
 *       event and `data` itself is the event's `detail`. Document events are dispatched on a
 *       later task unless bNoDetach is true; then, like window events, they are dispatched
 *       before the call returns ('pause' needs that: the app is suspended right after it),
 *       after any document events still waiting, so document events keep their order.
 *   tevara.plugins
 *       Namespace for the plugins' page modules (for example tevara.plugins.Keyboard).
 *   tevara.callbackStatus
 *       The status numbers of native answers.
 *
 * 'deviceready' is a document event fired once, after DOMContentLoaded, when the native
 * bridge is present. It is sticky: a listener added with document.addEventListener after it
 * fired is called as well, in a microtask right after the script that added it (never inside
 * addEventListener itself). Removing such a listener before then cancels the call.
 *
 *   tevara.holdDeviceReady(name)
 *       Holds deviceready back until the function it returns is called, so a page module can
 *       fill in what apps read in their deviceready listeners (window.device, for one).
 *       Release every hold, also when its native call fails; a second release does nothing.
 *       A hold not released within 5 seconds (a plugin that never answers) lets go by itself,
 *       with a console warning that gives its name (say, the plugin it waits for).
 *       Once deviceready has fired (or found the bridge missing), a hold has no effect.
 *
 *   tevara.require('tevara/error')(service, action, answer, nameOfCode)
 *       The one error page modules reject with (or hand their fail callbacks): an Error whose
 *       message is "<service>.<action>: " and what native code said, with `code`, the number
 *       the answer carries (the answer itself, or its "code"; null when there is none), and
 *       `nativeMessage`, the answer as it came. nameOfCode(code), when given, words a code
 *       for the message.
 *   tevara.require('tevara/call')(service, action, args)
 *       The promise form of exec for page modules: resolves with the OK answer (the array of
 *       its parts for an answer in several parts), rejects with the one error above for any
 *       other answer.
 *
 * Native code talks to this script through three functions of 'tevara/exec':
 *   nativeCallback(callbackId, status, message, keepCallback, flag)   delivers one answer
 *   nativeEvalAndFetch(fn)                                            runs a native script
 *   nativeFetchMessages()
 *   nativeBinaryPart(callbackId, base64)                            a part of a large answer
 *   nativeReplies(count)                       the scripts that follow come after that many replies
 * While the first two run, exec() queues commands instead of posting them; each returns the
 * commands queued meanwhile as batch text (a JSON array of command arrays, "" when none), and
 * nativeFetchMessages() returns and clears the queue the same way. Every command is handed
 * over exactly once. Commands are posted as JSON text, or, when an argument holds a long text,
 * as a batch value ([command]: the engine carries a long string cheaper as a value than inside
 * JSON text, and native code reads it without parsing it). Either asks native code for the
 * private answer forms: the handler's postMessage answers with a promise of the reply (the
 * answers native code had ready while it handled the message, delivered like nativeCallback's),
 * and large ArrayBuffers come in parts. A reply is JSON text of [callbackId, status, message,
 * keepCallback] entries, or a list of that text followed by long texts, each the message of the
 * entry [callbackId, status, null, keepCallback, n] that names its place n in the list. While a
 * reply is awaited, exec() queues commands too; they go over as one batch once it has come (or
 * with the next batch text handed to native code).
 */
(function () {
    'use strict';

    if (window.tevara && typeof window.tevara.require === 'function') {
        console.warn('tevara.js was loaded twice; the first copy stays in use');
        return;
    }

    const CALLBACK_STATUS = Object.freeze({
        NO_RESULT: 0,
        OK: 1,
        CLASS_NOT_FOUND_EXCEPTION: 2,
        ILLEGAL_ACCESS_EXCEPTION: 3,
        INSTANTIATION_EXCEPTION: 4,
        MALFORMED_URL_EXCEPTION: 5,
        IO_EXCEPTION: 6,
        INVALID_ACTION: 7,
        JSON_EXCEPTION: 8,
        ERROR: 9,
    });

    // --- module registry -----------------------------------------------------------------

    const factories = new Map();
    const loaded = new Map();

    function define(id, factory) {
        if (typeof id !== 'string' || typeof factory !== 'function') {
            throw new TypeError('tevara.define(id, factory) needs a string id and a function');
        }
        if (factories.has(id)) {
            throw new Error('tevara: module "' + id + '" is already defined');
        }
        factories.set(id, factory);
    }

    function require(id) {
        if (loaded.has(id)) {
            return loaded.get(id).exports;
        }
        const factory = factories.get(id);
        if (!factory) {
            throw new Error('tevara: module "' + id + '" is not defined');
        }
        const module = { id: id, exports: {} };
        loaded.set(id, module); // a module in a require cycle sees the exports built so far
        try {
            factory(require, module.exports, module);
        } catch (error) {
            loaded.delete(id);
            throw error;
        }
        return module.exports;
    }

    // --- shared helpers ------------------------------------------------------------------

    function nativeHandler() {
        const webkit = window.webkit;
        const handlers = webkit && webkit.messageHandlers;
        const handler = handlers && handlers.tevara;
        return handler && typeof handler.postMessage === 'function' ? handler : null;
    }

    function describe(error) {
        return error && error.message ? error.message : String(error);
    }

    function createEvent(type, data) {
        const event = new CustomEvent(type, { detail: data === undefined ? null : data });
        if (data !== null && typeof data === 'object') {
            for (const key of Object.keys(data)) {
                try {
                    event[key] = data[key];
                } catch (readOnlyMember) {
                    // type, target and the like keep their own values; `detail` has the data
                }
            }
        }
        return event;
    }

    // --- base64 --------------------------------------------------------------------------

    define('tevara/base64', function (require, exports) {
        // A multiple of 3, so the encoded chunks join without padding in between; small
        // enough for String.fromCharCode.apply on any engine.
        const CHUNK_BYTES = 3 * 8192;

        function isArrayBuffer(value) {
            // toString also recognises buffers made in another frame
            return (
                value instanceof ArrayBuffer ||
                Object.prototype.toString.call(value) === '[object ArrayBuffer]'
            );
        }

        function isBinary(value) {
            return isArrayBuffer(value) || ArrayBuffer.isView(value);
        }

        function bytesOf(data) {
            if (ArrayBuffer.isView(data)) {
                return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
            }
            if (isArrayBuffer(data)) {
                return new Uint8Array(data);
            }
            throw new TypeError('an ArrayBuffer or an ArrayBuffer view is needed');
        }

        // Base64 (RFC 4648, padded, no line breaks) of an ArrayBuffer or a view's bytes.
        exports.fromArrayBuffer = function (data) {
            const bytes = bytesOf(data);
            const parts = [];
            for (let start = 0; start < bytes.length; start += CHUNK_BYTES) {
                const chunk = bytes.subarray(start, start + CHUNK_BYTES);
                parts.push(btoa(String.fromCharCode.apply(null, chunk)));
            }
            return parts.join('');
        };

        // A new ArrayBuffer with the bytes of the Base64 text; throws on malformed text.
        exports.toArrayBuffer = function (text) {
            const binary = atob(text);
            const bytes = new Uint8Array(binary.length);
            for (let i = 0; i < binary.length; i++) {
                bytes[i] = binary.charCodeAt(i);
            }
            return bytes.buffer;
        };

        exports.isBinary = isBinary;
    });

    // --- the error shape of page modules -------------------------------------------------

    define('tevara/error', function (require, exports, module) {
        function isCode(value) {
            return typeof value === 'number' && Number.isInteger(value);
        }

        // The number an answer carries: itself, or the "code" of an object answer.
        function codeOf(answer) {
            if (isCode(answer)) {
                return answer;
            }
            if (answer !== null && typeof answer === 'object' && isCode(answer.code)) {
                return answer.code;
            }
            return null;
        }

        function wording(answer, code, nameOfCode) {
            const isObject = answer !== null && typeof answer === 'object';
            if (isObject && typeof answer.message === 'string') {
                return answer.message;
            }
            if (code !== null) {
                return typeof nameOfCode === 'function' ? nameOfCode(code) : 'error ' + code;
            }
            if (typeof answer === 'string' && answer !== '') {
                return answer;
            }
            if (answer === null || answer === undefined || answer === '') {
                return 'failed';
            }
            return JSON.stringify(answer);
        }

        module.exports = function pluginError(service, action, answer, nameOfCode) {
            const code = codeOf(answer);
            const error = new Error(
                service + '.' + action + ': ' + wording(answer, code, nameOfCode)
            );
            error.code = code;
            error.nativeMessage = answer === undefined ? null : answer;
            return error;
        };
    });

    define('tevara/call', function (require, exports, module) {
        const exec = require('tevara/exec');
        const pluginError = require('tevara/error');

        module.exports = function call(service, action, args) {
            return new Promise(function (resolve, reject) {
                exec(
                    function (answer) {
                        resolve(arguments.length > 1 ? Array.from(arguments) : answer);
                    },
                    function (answer) {
                        reject(pluginError(service, action, answer));
                    },
                    service,
                    action,
                    args || []
                );
            });
        };
    });

    // --- exec ----------------------------------------------------------------------------

    define('tevara/exec', function (require, exports, module) {
        const base64 = require('tevara/base64');
        const MAX_CALLBACK_ID_LENGTH = 100;
        // Characters from which a text argument goes as a value rather than inside JSON text.
        const LONG_TEXT = 64 * 1024;

        const callbacks = new Map(); // callback id -> { success, fail }
        // Start at a random number, so a late answer meant for the page before a reload
        // cannot reach a call of this page with the same id.
        let nextCallbackNumber = Math.floor(Math.random() * 1e9);
        let nativeDepth = 0; // > 0 while native code runs page code
        // Commands not yet handed to native code: JSON texts, or commands that hold long texts
        // (their other arguments copied as JSON would copy them).
        let queued = [];
        let awaitingReply = false; // a posted message has not had its reply yet
        // A reply is read in a promise reaction, which may run after a native script that came
        // later. Native code says how many replies go before the scripts that follow
        // (nativeReplies); their calls wait here, in order, until those replies are in.
        let repliesIn = 0;
        let repliesBefore = 0;
        const held = []; // { after: replies to wait for, run: function }
        let runningInOrder = 0; // > 0 while such a call runs: calls it makes come in its place

        function callbackIdFor(service) {
            const number = String(nextCallbackNumber++);
            const name = service
                .replace(/[^A-Za-z0-9._-]/g, '')
                .slice(0, MAX_CALLBACK_ID_LENGTH - number.length);
            return name + number;
        }

        function encodeArguments(args) {
            if (args === undefined || args === null) {
                return [];
            }
            if (!Array.isArray(args)) {
                throw new TypeError('tevara exec: args must be an array');
            }
            // Most calls carry no binary value: their arguments go as they are, since they are
            // turned into text (or copied) before exec returns.
            if (!args.some(isBinaryArgument)) {
                return args;
            }
            return Array.from(args, function (arg) {
                return isBinaryArgument(arg)
                    ? { TEVType: 'ArrayBuffer', data: base64.fromArrayBuffer(arg) }
                    : arg;
            });
        }

        function isBinaryArgument(arg) {
            return arg !== null && typeof arg === 'object' && base64.isBinary(arg);
        }

        function checkCallback(fn, name) {
            if (fn !== undefined && fn !== null && typeof fn !== 'function') {
                throw new TypeError('tevara exec: ' + name + ' must be a function');
            }
        }

        function invoke(fn, args, callbackId) {
            if (typeof fn !== 'function') {
                return;
            }
            try {
                fn.apply(null, args);
            } catch (error) {
                console.error('Tevara: error in the callback of ' + callbackId + ':', error);
            }
        }

        // Ends a call that never reached native code: its fail callback hears why, or, when
        // it has none, the console does.
        function failCall(callbackId, fail, message) {
            if (callbackId !== null) {
                callbacks.delete(callbackId);
            }
            if (typeof fail !== 'function') {
                console.error(message);
                return;
            }
            Promise.resolve().then(function () {
                invoke(fail, [message], callbackId);
            });
        }

        function exec(success, fail, service, action, args) {
            if (typeof service !== 'string' || typeof action !== 'string') {
                throw new TypeError('tevara exec: service and action must be strings');
            }
            checkCallback(success, 'success');
            checkCallback(fail, 'fail');
            const command = [null, service, action, encodeArguments(args)];
            if (success || fail) {
                command[0] = callbackIdFor(service);
                callbacks.set(command[0], { success: success, fail: fail });
            }
            try {
                const value = valueOfCommand(command);
                // Commands issued while native code runs page code, or while a message waits
                // for its reply, go over together later, in order.
                if (nativeDepth > 0 || awaitingReply) {
                    queued.push(value || JSON.stringify(command));
                    return;
                }
                const handler = nativeHandler();
                if (!handler) {
                    failCall(
                        command[0],
                        fail,
                        'Tevara: cannot run ' + service + '.' + action +
                            ': the native bridge (window.webkit.messageHandlers.tevara) is ' +
                            'not available'
                    );
                    return;
                }
                post(handler, value ? [value] : JSON.stringify(command));
            } catch (error) {
                failCall(
                    command[0],
                    fail,
                    'Tevara: cannot send ' + service + '.' + action + ': ' + describe(error)
                );
            }
        }

        // Whether an argument is (or, as an ArrayBuffer, carries) a long text.
        function holdsLongText(args) {
            return args.some(function (arg) {
                const text = arg !== null && typeof arg === 'object' &&
                    arg.TEVType === 'ArrayBuffer' ? arg.data : arg;
                return typeof text === 'string' && text.length >= LONG_TEXT;
            });
        }

        // Posts a command or a batch as JSON text, which costs the engine less to carry than the
        // array itself, or a batch as a value when it holds long texts. Either tells native
        // code this page reads replies.
        function post(handler, message) {
            const reply = handler.postMessage(message);
            if (reply && typeof reply.then === 'function') {
                awaitingReply = true;
                reply.then(onReply, function () {
                    onReply('');
                });
            }
        }

        // Runs a call of native code now, or after the replies that went before it.
        function inReplyOrder(call) {
            if (runningInOrder === 0 && (held.length > 0 || repliesIn < repliesBefore)) {
                held.push({ after: repliesBefore, run: call });
                return;
            }
            runningInOrder++;
            try {
                call();
            } finally {
                runningInOrder--;
            }
        }

        // The calls whose replies are in, as if native code made them now.
        function runHeld() {
            nativeDepth++;
            try {
                while (held.length > 0 && held[0].after <= repliesIn) {
                    const call = held.shift();
                    runningInOrder++;
                    try {
                        call.run();
                    } catch (error) {
                        console.error('Tevara: error in a script run by native code:', error);
                    } finally {
                        runningInOrder--;
                    }
                }
            } finally {
                nativeDepth--;
            }
        }

        // The reply's answers come first, then the native calls that waited for it; then the
        // commands issued meanwhile go as one batch.
        function onReply(reply) {
            deliverReply(reply);
            repliesIn++;
            runHeld();
            awaitingReply = false;
            const handler = nativeHandler();
            if (queued.length === 0 || nativeDepth > 0 || !handler) {
                return;
            }
            const asValue =
                queued.some(Array.isArray) &&
                !queued.some(function (entry) {
                    return typeof entry === 'string' && mayNameWithNul(entry);
                });
            const batch = asValue ? takeQueuedCommands() : takeQueued();
            try {
                post(handler, batch);
            } catch (error) {
                console.error('Tevara: cannot send queued commands:', error);
            }
        }

        function textOf(entry) {
            return typeof entry === 'string' ? entry : JSON.stringify(entry);
        }

        function takeQueued() {
            if (queued.length === 0) {
                return '';
            }
            const batch = '[' + queued.map(textOf).join(',') + ']';
            queued = [];
            return batch;
        }

        // The queued commands as a batch value, for a batch that holds long texts.
        function takeQueuedCommands() {
            const batch = queued.map(function (entry) {
                return typeof entry === 'string' ? JSON.parse(entry) : entry;
            });
            queued = [];
            return batch;
        }

        // Native code reads the member names of a value only up to a NUL character, so a
        // command whose JSON text may name a member with one goes as text. (A NUL in a text
        // value is written the same way; such a command merely takes the slower path.)
        function mayNameWithNul(text) {
            return text.indexOf('\\u0000') !== -1;
        }

        // A command that holds long texts, copied as JSON text would keep it (later changes to
        // its arguments do not reach it; texts are kept as they are, since they cannot change);
        // none for a command that goes as JSON text.
        function valueOfCommand(command) {
            if (!holdsLongText(command[3])) {
                return null;
            }
            const args = [];
            for (const arg of command[3]) {
                if (typeof arg === 'string') {
                    args.push(arg);
                } else if (arg !== null && typeof arg === 'object' && arg.TEVType === 'ArrayBuffer') {
                    args.push({ TEVType: 'ArrayBuffer', data: arg.data });
                } else {
                    const text = JSON.stringify(arg);
                    if (text !== undefined && mayNameWithNul(text)) {
                        return null;
                    }
                    args.push(text === undefined ? null : JSON.parse(text));
                }
            }
            return [command[0], command[1], command[2], args];
        }

        // Runs page code on behalf of native code; only the outermost such call hands the
        // queued commands over, since an inner one returns to page code, not to native code.
        function runForNative(work) {
            nativeDepth++;
            try {
                work();
            } catch (error) {
                console.error('Tevara: error in a script run by native code:', error);
            } finally {
                nativeDepth--;
            }
            return nativeDepth === 0 ? takeQueued() : '';
        }

        function decodePart(part) {
            if (part !== null && typeof part === 'object' && part.TEVType === 'ArrayBuffer') {
                if (typeof part.data !== 'string') {
                    throw new Error('ArrayBuffer result without "data"');
                }
                return base64.toArrayBuffer(part.data);
            }
            return part;
        }

        // A large ArrayBuffer answer arrives in parts ahead of its callback, whose message is
        // {"TEVType":"ArrayBufferParts"}; parts are decoded as they come, by callback id.
        const binaryParts = new Map();

        function joinBinaryParts(callbackId) {
            const parts = binaryParts.get(callbackId) || [];
            binaryParts.delete(callbackId);
            const joined = new Uint8Array(parts.reduce((size, part) => size + part.byteLength, 0));
            let offset = 0;
            for (const part of parts) {
                joined.set(new Uint8Array(part), offset);
                offset += part.byteLength;
            }
            return joined.buffer;
        }

        // The callback arguments for a native message: a MultiPart message gives one
        // argument per part, any other message one argument.
        function decodeMessage(message) {
            const isObject = message !== null && typeof message === 'object';
            if (isObject && message.TEVType === 'MultiPart') {
                if (!Array.isArray(message.messages)) {
                    throw new Error('MultiPart result without "messages"');
                }
                return message.messages.map(decodePart);
            }
            return [decodePart(message)];
        }

        function deliver(callbackId, status, message, keepCallback) {
            if (message !== null && typeof message === 'object' &&
                message.TEVType === 'ArrayBufferParts') {
                message = joinBinaryParts(callbackId);
            }
            const entry = callbacks.get(callbackId);
            if (!entry) {
                return; // the call has ended, or belonged to an earlier page
            }
            if (!keepCallback) {
                callbacks.delete(callbackId);
            }
            // NO_RESULT calls nothing; with keepCallback it keeps the call open for later
            // answers, without it it ends the call silently.
            if (status === CALLBACK_STATUS.NO_RESULT) {
                return;
            }
            let args;
            try {
                args = decodeMessage(message);
            } catch (error) {
                invoke(
                    entry.fail,
                    ['Tevara: cannot decode the answer to ' + callbackId + ': ' + describe(error)],
                    callbackId
                );
                return;
            }
            invoke(status === CALLBACK_STATUS.OK ? entry.success : entry.fail, args, callbackId);
        }

        // Answers that were ready while native code handled a message come back as its reply:
        // JSON text of [callbackId, status, message, keepCallback] entries, delivered in order,
        // or a list of that text and the long texts that entries name by their place in it.
        function deliverReply(reply) {
            const texts = Array.isArray(reply) ? reply : [reply];
            if (typeof texts[0] !== 'string' || texts[0] === '') {
                return;
            }
            let entries;
            try {
                entries = JSON.parse(texts[0]);
            } catch (error) {
                console.error('Tevara: unreadable reply from native code:', error);
                return;
            }
            for (const entry of entries) {
                const message = entry.length > 4 ? texts[entry[4]] : entry[2];
                deliver(String(entry[0]), Number(entry[1]), message, Boolean(entry[3]));
            }
        }

        exec.nativeBinaryPart = function (callbackId, data) {
            const id = String(callbackId);
            const part = base64.toArrayBuffer(data);
            inReplyOrder(function () {
                if (!binaryParts.has(id)) {
                    binaryParts.set(id, []);
                }
                binaryParts.get(id).push(part);
            });
        };

        // `flag` is always 1 and carries no meaning here.
        exec.nativeCallback = function (callbackId, status, message, keepCallback, flag) {
            return runForNative(function () {
                inReplyOrder(function () {
                    deliver(String(callbackId), Number(status), message, Boolean(keepCallback));
                });
            });
        };

        exec.nativeEvalAndFetch = function (fn) {
            return runForNative(function () {
                inReplyOrder(fn);
            });
        };

        // Scripts from now on come after this many replies to the page's messages.
        exec.nativeReplies = function (count) {
            repliesBefore = Number(count);
        };

        exec.nativeFetchMessages = takeQueued;

        module.exports = exec;
    });

    // --- events --------------------------------------------------------------------------

    let detachedEvents = []; // document events waiting for their task, oldest first

    function dispatchDetachedEvents() {
        const events = detachedEvents;
        detachedEvents = [];
        for (const event of events) {
            document.dispatchEvent(event);
        }
    }

    function fireDocumentEvent(type, data, bNoDetach) {
        const event = createEvent(type, data);
        if (bNoDetach) {
            // 'resign' comes just before 'pause': events fired earlier keep their place
            dispatchDetachedEvents();
            document.dispatchEvent(event);
            return;
        }
        detachedEvents.push(event);
        if (detachedEvents.length === 1) {
            setTimeout(dispatchDetachedEvents, 0);
        }
    }

    function fireWindowEvent(type, data) {
        window.dispatchEvent(createEvent(type, data));
    }

    // --- sticky deviceready --------------------------------------------------------------

    const addDocumentListener = document.addEventListener;
    const removeDocumentListener = document.removeEventListener;
    const lateReadyListeners = new Set(); // added after deviceready, waiting for their call
    const readyHolds = new Set(); // page modules still filling in their state
    let contentLoaded = false;
    let deviceReadySettled = false; // fired, or refused for want of the native bridge
    let deviceReadyFired = false;

    function callLateReadyListener(listener) {
        if (!lateReadyListeners.delete(listener)) {
            return; // removed meanwhile, or a second add of the same listener
        }
        const event = createEvent('deviceready');
        try {
            if (typeof listener === 'function') {
                listener.call(document, event);
            } else {
                listener.handleEvent(event);
            }
        } catch (error) {
            console.error('Tevara: error in a deviceready listener:', error);
        }
    }

    document.addEventListener = function (type, listener, options) {
        if (type === 'deviceready' && deviceReadyFired) {
            if (listener) {
                lateReadyListeners.add(listener);
                Promise.resolve().then(function () {
                    callLateReadyListener(listener);
                });
            }
            return;
        }
        return addDocumentListener.call(this, type, listener, options);
    };

    document.removeEventListener = function (type, listener, options) {
        if (type === 'deviceready') {
            lateReadyListeners.delete(listener);
        }
        return removeDocumentListener.call(this, type, listener, options);
    };

    // A plugin that never answers must not keep the app from starting.
    const HOLD_TIMEOUT_MS = 5000;

    function holdDeviceReady(name) {
        if (deviceReadySettled) {
            return function () {};
        }
        const hold = {};
        readyHolds.add(hold);
        function release() {
            clearTimeout(timer);
            if (readyHolds.delete(hold)) {
                fireDeviceReadyWhenDue();
            }
        }
        const timer = setTimeout(function () {
            if (readyHolds.has(hold)) {
                console.warn(
                    'Tevara: ' + (name === undefined ? 'a page module' : String(name)) +
                        ' did not answer within ' + HOLD_TIMEOUT_MS / 1000 +
                        ' seconds; deviceready no longer waits for it'
                );
                release();
            }
        }, HOLD_TIMEOUT_MS);
        return release;
    }

    function fireDeviceReadyWhenDue() {
        if (!contentLoaded || readyHolds.size > 0 || deviceReadySettled) {
            return;
        }
        deviceReadySettled = true;
        if (!nativeHandler()) {
            console.warn(
                'Tevara: the native bridge (window.webkit.messageHandlers.tevara) is not ' +
                    'available; deviceready will not fire'
            );
            return;
        }
        deviceReadyFired = true;
        document.dispatchEvent(createEvent('deviceready'));
    }

    function onContentLoaded() {
        contentLoaded = true;
        fireDeviceReadyWhenDue();
    }

    if (document.readyState === 'loading') {
        addDocumentListener.call(document, 'DOMContentLoaded', onContentLoaded, { once: true });
    } else {
        // Loaded late: give the scripts after this one their turn to add listeners first.
        setTimeout(onContentLoaded, 0);
    }

    window.tevara = {
        define: define,
        require: require,
        plugins: {},
        callbackStatus: CALLBACK_STATUS,
        fireDocumentEvent: fireDocumentEvent,
        fireWindowEvent: fireWindowEvent,
        holdDeviceReady: holdDeviceReady,
    };
})();
