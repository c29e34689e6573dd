// A bridge script of the page's own, written to the published page contract and nothing else:
// command arrays posted as values to the handler "tevara"; every answer arrives through
// nativeCallback; commands issued while native code runs page code are handed back as batch
// text. No tevara.js.
(function () {
    'use strict';
    const callbacks = new Map();
    let nextId = 1;
    let depth = 0;
    let queued = [];

    function post(command) {
        if (depth > 0) queued.push(command);
        else window.webkit.messageHandlers.tevara.postMessage(command);
    }

    function exec(success, fail, service, action, args) {
        const id = success || fail ? 'own' + nextId++ : null;
        if (id) callbacks.set(id, { success: success, fail: fail });
        post([id, service, action, args || []]);
    }

    function takeQueued() {
        if (queued.length === 0) return '';
        const batch = JSON.stringify(queued);
        queued = [];
        return batch;
    }

    function runForNative(work) {
        depth++;
        try {
            work();
        } finally {
            depth--;
        }
        return depth === 0 ? takeQueued() : '';
    }

    function decode(message) {
        if (message && message.TEVType === 'ArrayBuffer')
            return Uint8Array.from(atob(message.data), (c) => c.charCodeAt(0)).buffer;
        if (message && message.TEVType) throw new Error('unknown message form ' + message.TEVType);
        return message;
    }

    exec.nativeCallback = function (callbackId, status, message, keepCallback, flag) {
        return runForNative(() => {
            const entry = callbacks.get(callbackId);
            if (!entry) return;
            if (!keepCallback) callbacks.delete(callbackId);
            if (flag !== 1) throw new Error('flag is ' + flag);
            if (status === 0) return;
            const fn = status === 1 ? entry.success : entry.fail;
            if (fn) fn(decode(message));
        });
    };
    exec.nativeEvalAndFetch = runForNative;
    exec.nativeFetchMessages = takeQueued;

    window.tevara = {
        require: (id) => {
            if (id !== 'tevara/exec') throw new Error('no module ' + id);
            return exec;
        },
        fireDocumentEvent: (type) => document.dispatchEvent(new Event(type)),
        fireWindowEvent: (type, data) => window.dispatchEvent(Object.assign(new Event(type), data)),
    };
    document.addEventListener('DOMContentLoaded', () => tevara.fireDocumentEvent('deviceready'));
})();
