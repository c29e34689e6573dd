// The Keyboard and Toast cards: the keyboard's events as they come, and toasts to try.
(function () {
    'use strict';

    const byId = (id) => document.getElementById(id);
    const report = (line) => window.showcase.report(line);

    function keyboardEvent(event) {
        const up = event.type === 'native.keyboardshow';
        const badge = byId('keyboard-state');
        badge.dataset.state = up ? 'ready' : 'waiting';
        badge.textContent = up ? 'Up' : 'Down';
        byId('keyboard-events').textContent = up
            ? 'keyboardshow, height ' + event.keyboardHeight + ' px'
            : 'keyboardhide';
        report('Keyboard: ' + byId('keyboard-events').textContent);
    }

    window.addEventListener('native.keyboardshow', keyboardEvent);
    window.addEventListener('native.keyboardhide', keyboardEvent);

    document.addEventListener('deviceready', function () {
        const Keyboard = tevara.plugins.Keyboard;
        const Toast = tevara.plugins.Toast;
        byId('keyboard-close').addEventListener('click', function () {
            Keyboard.close();
        });
        byId('toast-show').addEventListener('click', async function () {
            const message = byId('toast-message').value;
            const shown = Toast.show({
                message: message,
                duration: 'short',
                position: byId('toast-position').value,
                data: { shownAt: new Date().toLocaleTimeString() },
            });
            byId('toast-event').textContent = 'Showing "' + message + '"…';
            try {
                const event = await shown;
                if (event.event === 'replaced') return;
                byId('toast-event').textContent =
                    (event.event === 'touch' ? 'Tapped: ' : 'Time up: ') + '"' + event.message +
                    '", shown at ' + event.data.shownAt;
            } catch (error) {
                byId('toast-event').textContent = error.message;
            }
        });
        byId('toast-hide').addEventListener('click', function () {
            Toast.hide();
        });
    });
})();
