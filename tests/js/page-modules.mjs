// Loads tevara.js and then plugin page modules from js/ into one stand-in page, the way a page
// does with its <script> tags, and plays the native plugins' side of their calls.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { loadBridge } from './bridge-harness.mjs';

export const OK = 1;
export const ERROR = 9;

function moduleSource(name) {
    return readFileSync(fileURLToPath(new URL(`../../js/${name}`, import.meta.url)), 'utf8');
}

// `navigator` is the page's navigator object before the modules run.
export function loadPage(modules, { navigator = {}, ...bridgeOptions } = {}) {
    const page = loadBridge(bridgeOptions);
    Object.assign(page.context, { navigator, EventTarget, Event });
    page.context.readyCount = 0;
    page.run("document.addEventListener('deviceready', () => readyCount++);");
    for (const name of modules) {
        page.run(moduleSource(name));
    }
    return {
        ...page,
        get readyCount() {
            return page.context.readyCount;
        },
        // The id of the one call the page has made to service.action.
        callbackIdOf(service, action) {
            const calls = page.posted.filter(([, s, a]) => s === service && a === action);
            if (calls.length !== 1) {
                throw new Error(`${calls.length} calls to ${service}.${action}, expected one`);
            }
            return calls[0][0];
        },
        answerCall(service, action, status, message, keepCallback = 0) {
            return page.answer(this.callbackIdOf(service, action), status, message, keepCallback);
        },
    };
}
