// The showcase page: waits for deviceready, shows the state of the bridge and logs the
// life-cycle events the host sends.
(function () {
    'use strict';

    const LIFE_CYCLE_EVENTS = ['resign', 'pause', 'resume', 'active'];
    const startedAt = performance.now();

    const byId = (id) => document.getElementById(id);

    function clockTime(date) {
        return date.toLocaleTimeString([], { hour12: false });
    }

    // What the page has seen, for whoever inspects it (tests, the web inspector).
    const showcase = {
        ready: false,
        events: [], // { type, detail, time } in arrival order
    };
    window.showcase = showcase;

    // The page's report goes to the host's log through the Console plugin, so whoever runs the
    // app without looking at it (a terminal, a test) reads what the page saw.
    function report(line) {
        console.log('Showcase: ' + line);
        if (showcase.ready)
            tevara.require('tevara/exec')(null, null, 'Console', 'logLevel', ['LOG', 'Showcase: ' + line]);
    }

    function logEvent(type, detail) {
        const time = new Date();
        showcase.events.push({ type, detail, time: time.toISOString() });
        report(type + (detail ? ' ' + detail : ''));

        const item = document.createElement('li');
        const name = document.createElement('span');
        name.className = 'event-type';
        name.dataset.type = type;
        name.textContent = type;
        const when = document.createElement('time');
        when.dateTime = time.toISOString();
        when.textContent = clockTime(time);
        item.append(name);
        if (detail) {
            const text = document.createElement('span');
            text.className = 'event-detail';
            text.textContent = detail;
            item.append(text);
        }
        item.append(when);
        byId('event-log').prepend(item);
        byId('event-count').textContent = String(showcase.events.length);
        byId('event-empty').hidden = true;
    }

    function showBridgeState(state, label) {
        const badge = byId('bridge-state');
        badge.dataset.state = state;
        badge.textContent = label;
    }

    for (const type of LIFE_CYCLE_EVENTS) {
        document.addEventListener(type, () => logEvent(type));
    }

    // The host calls this, after deviceready, with a URL that opened the app.
    window.handleOpenURL = (url) => logEvent('open', url);

    document.addEventListener('DOMContentLoaded', () => {
        const handler = window.webkit?.messageHandlers?.tevara;
        byId('bridge-handler').textContent = handler ? 'present' : 'missing';
        byId('bridge-origin').textContent = window.TEV_ASSETS_URL || location.protocol + '//';
        if (!handler) {
            showBridgeState('missing', 'No native host');
            byId('bridge-ready').textContent = 'will not fire outside the Tevara host';
        }
    });

    // A round trip to a native plugin: the Device plugin answers with what the app runs on.
    function showDevice() {
        const state = byId('device-state');
        tevara.require('tevara/exec')((info) => {
            const facts = byId('device-facts');
            for (const [name, value] of Object.entries(info)) {
                const term = document.createElement('dt');
                term.textContent = name;
                const detail = document.createElement('dd');
                detail.textContent = String(value);
                facts.append(term, detail);
            }
            state.dataset.state = 'ready';
            state.textContent = 'Answered';
            report('Device plugin answered: ' + info.platform + ' ' + info.version + ' on ' + info.model);
        }, (error) => {
            state.dataset.state = 'missing';
            state.textContent = 'Failed';
            report('Device plugin failed: ' + error);
        }, 'Device', 'getDeviceInfo', []);
    }

    document.addEventListener('deviceready', () => {
        const elapsed = Math.round(performance.now() - startedAt);
        showcase.ready = true;
        showBridgeState('ready', 'Ready');
        byId('bridge-ready').textContent = 'after ' + elapsed + ' ms';
        report('deviceready after ' + elapsed + ' ms');
        showDevice();
    });
})();
