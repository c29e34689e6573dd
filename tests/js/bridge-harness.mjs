// Runs js/tevara.js in a fresh V8 context with stand-ins for the page's window, document and
// window.webkit, so tests can play the native side: they read what the page posted and run
// the scripts native code evaluates.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const scriptPath = fileURLToPath(new URL('../../js/tevara.js', import.meta.url));
const bridgeSource = readFileSync(scriptPath, 'utf8');

// Node 18 has no global CustomEvent; like the browser's, `detail` is read-only.
class CustomEvent extends Event {
    #detail;
    constructor(type, options = {}) {
        super(type, options);
        this.#detail = options.detail ?? null;
    }
    get detail() {
        return this.#detail;
    }
}

// The texts native code evaluates to deliver an answer and to run a plugin's script.
export function callbackScript(callbackId, status, messageJson, keepCallback) {
    return (
        `tevara.require('tevara/exec').nativeCallback('${callbackId}',${status},` +
        `${messageJson},${keepCallback}, 1)`
    );
}

export function evalJsScript(body) {
    return (
        `try{tevara.require('tevara/exec').nativeEvalAndFetch(function(){${body}})}` +
        `catch(e){console.log('exception nativeEvalAndFetch : '+e);};`
    );
}

// The commands of a posted message: the text of one command array or of a batch of them, or a
// batch posted as a value.
export function commandsIn(message) {
    const value = typeof message === 'string' ? JSON.parse(message) : message;
    return Array.isArray(value[0]) ? value : [value];
}

// Resolves after pending microtasks and zero-delay timers have run.
export function settle() {
    return new Promise((resolve) => setTimeout(resolve, 0));
}

export function loadBridge({ bridge = true, readyState = 'loading', postMessage } = {}) {
    const posted = [];
    const logs = { error: [], warn: [], log: [] };
    const document = new EventTarget();
    document.readyState = readyState;
    const windowTarget = new EventTarget();

    const context = vm.createContext({
        document,
        console: {
            error: (...args) => logs.error.push(args),
            warn: (...args) => logs.warn.push(args),
            log: (...args) => logs.log.push(args),
        },
        setTimeout,
        clearTimeout,
        atob,
        btoa,
        CustomEvent,
        addEventListener: windowTarget.addEventListener.bind(windowTarget),
        removeEventListener: windowTarget.removeEventListener.bind(windowTarget),
        dispatchEvent: windowTarget.dispatchEvent.bind(windowTarget),
    });
    vm.runInContext('var window = globalThis;', context);
    if (bridge) {
        context.webkit = {
            messageHandlers: {
                tevara: {
                    // The page posts each command, or a batch of them, as JSON text.
                    postMessage: postMessage ?? ((message) => posted.push(...commandsIn(message))),
                },
            },
        };
    }
    vm.runInContext(bridgeSource, context, { filename: scriptPath });

    const run = (code) => vm.runInContext(code, context);
    return {
        context,
        document,
        posted,
        logs,
        run,
        exec: context.tevara.require('tevara/exec'),
        // Delivers an answer the way native code does and returns the batch text it got back.
        answer: (callbackId, status, message, keepCallback = 0) =>
            run(callbackScript(callbackId, status, JSON.stringify(message ?? null), keepCallback)),
        domContentLoaded() {
            document.readyState = 'interactive';
            document.dispatchEvent(new Event('DOMContentLoaded'));
        },
    };
}
