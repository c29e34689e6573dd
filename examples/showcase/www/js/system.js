// The Badge, Vibration, Phone call, App availability, Store page and Browser sheet cards: each
// button calls its plugin and says what came back.
(function () {
    'use strict';

    const byId = (id) => document.getElementById(id);
    const report = (line) => window.showcase.report(line);

    function say(id, text, isError) {
        const message = byId(id);
        message.textContent = text;
        message.classList.toggle('is-error', Boolean(isError));
    }

    function setState(id, state, label) {
        const badge = byId(id);
        badge.dataset.state = state;
        badge.textContent = label;
    }

    // Runs `work` on submit of the form (or click of the button) and shows its failure.
    function onAction(element, messageId, work) {
        const run = (event) => {
            event.preventDefault();
            work().catch((error) => {
                say(messageId, error.message, true);
                report(error.message);
            });
        };
        element.addEventListener(element.tagName === 'FORM' ? 'submit' : 'click', run);
    }

    function startBadge(badge) {
        const show = (count) => {
            byId('badge-count').textContent = String(count);
            say('badge-message', count > 0 ? 'The icon shows ' + count + '.' : 'No badge on the icon.');
            report('Badge: ' + count);
        };
        onAction(byId('badge-form'), 'badge-message', async () =>
            show(await badge.set(byId('badge-value').value)));
        onAction(byId('badge-clear'), 'badge-message', async () => show(await badge.clear()));
        badge.get().then((count) => {
            byId('badge-count').textContent = String(count);
        });
    }

    function startVibration(vibration) {
        onAction(byId('vibration-buzz'), 'vibration-message', async () => {
            await vibration.vibrate();
            say('vibration-message', 'Asked for a vibration at ' +
                new Date().toLocaleTimeString([], { hour12: false }) + '.');
        });
    }

    function startCalls(callNumber) {
        callNumber.isCallSupported().then((supported) => {
            setState('call-state', supported ? 'ready' : 'missing',
                supported ? 'Can call' : 'No phone app');
            report('Calls supported: ' + supported);
        });
        onAction(byId('call-form'), 'call-message', async () => {
            const number = byId('call-number').value;
            await callNumber.call(number);
            say('call-message', 'Handed ' + number + ' to the phone application.');
        });
    }

    function startAvailability(appAvailability) {
        onAction(byId('availability-form'), 'availability-message', async () => {
            const url = byId('availability-url').value;
            const available = await appAvailability.check(url);
            say('availability-message', available
                ? 'An installed application opens ' + url
                : 'Nothing installed opens ' + url);
        });
    }

    function startMarket(market) {
        onAction(byId('market-form'), 'market-message', async () => {
            const id = byId('market-id').value;
            await market.open(id);
            say('market-message', 'Asked the software centre to show ' + id + '.');
        });
    }

    function startSheet(sheets) {
        const events = [];
        const onEvent = (name) => {
            events.push(name);
            setState('sheet-state', name === 'closed' ? 'waiting' : 'ready',
                name === 'closed' ? 'Closed' : name === 'loaded' ? 'Loaded' : 'Open');
            say('sheet-message', 'Events: ' + events.join(', '));
            report('Browser sheet: ' + name);
        };
        sheets.isAvailable().then((available) => {
            if (!available) setState('sheet-state', 'missing', 'Unavailable');
        });
        onAction(byId('sheet-form'), 'sheet-message', async () => {
            events.length = 0;
            await sheets.show({
                url: byId('sheet-url').value,
                hidden: byId('sheet-hidden').checked,
                barColor: byId('sheet-bar').value,
                controlTintColor: byId('sheet-tint').value,
                animated: true,
            }, onEvent);
        });
        onAction(byId('sheet-hide'), 'sheet-message', async () => {
            await sheets.hide();
            setState('sheet-state', 'waiting', 'Closed');
            say('sheet-message', 'Hidden by the page (no closed event).');
        });
    }

    document.addEventListener('deviceready', () => {
        const plugins = tevara.plugins;
        startBadge(plugins.badge);
        startVibration(plugins.vibration);
        startCalls(plugins.callNumber);
        startAvailability(plugins.appAvailability);
        startMarket(plugins.market);
        startSheet(plugins.safariViewController);
    });
})();
