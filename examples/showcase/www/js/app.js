// The showcase page: waits for deviceready, shows the state of the bridge, the device and the
// network connection, and logs the life-cycle and network events the host sends.
(function () {
    'use strict';

    const LOGGED_EVENTS = ['resign', 'pause', 'resume', 'active', 'online', 'offline'];
    const CONNECTION_NAMES = {
        unknown: 'Unknown',
        ethernet: 'Ethernet',
        wifi: 'Wi-Fi',
        '2g': '2G',
        '3g': '3G',
        '4g': '4G',
        cellular: 'Cellular',
        none: 'No connection',
    };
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

    // The other cards' scripts report through it too.
    showcase.report = report;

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

    for (const type of LOGGED_EVENTS) {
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

    // device.js has filled window.device from the Device plugin before deviceready.
    function showDevice() {
        const state = byId('device-state');
        if (!device.available) {
            state.dataset.state = 'missing';
            state.textContent = 'Failed';
            report('Device plugin failed; the log says why');
            return;
        }
        const facts = byId('device-facts');
        for (const [name, value] of Object.entries(device)) {
            if (name === 'available') continue;
            const term = document.createElement('dt');
            term.textContent = name;
            const detail = document.createElement('dd');
            detail.textContent = String(value);
            facts.append(term, detail);
        }
        state.dataset.state = 'ready';
        state.textContent = 'Answered';
        report('Device plugin answered: ' + device.platform + ' ' + device.version + ' on ' +
            device.model);
    }

    function showConnection() {
        const type = navigator.connection.type;
        byId('network-type').textContent = (CONNECTION_NAMES[type] || type) + ' (' + type + ')';
        const badge = byId('network-state');
        if (type === Connection.NONE) {
            badge.dataset.state = 'missing';
            badge.textContent = 'Offline';
        } else if (type === Connection.UNKNOWN) {
            badge.dataset.state = 'waiting';
            badge.textContent = 'Unknown';
        } else {
            badge.dataset.state = 'ready';
            badge.textContent = 'Online';
        }
    }

    // navigator.connection has the type since deviceready and tells every change after it.
    function followNetwork() {
        let changes = 0;
        showConnection();
        report('Network connection: ' + navigator.connection.type);
        navigator.connection.addEventListener('change', () => {
            changes++;
            showConnection();
            byId('network-changes').textContent = changes + (changes === 1 ? ' change' : ' changes') +
                ', the last at ' + clockTime(new Date());
            report('Network connection changed to ' + navigator.connection.type);
        });
    }

    document.addEventListener('deviceready', () => {
        const elapsed = Math.round(performance.now() - startedAt);
        showcase.ready = true;
        showBridgeState('ready', 'Ready');
        byId('bridge-ready').textContent = 'after ' + elapsed + ' ms';
        report('deviceready after ' + elapsed + ' ms');
        showDevice();
        followNetwork();
    });
})();
