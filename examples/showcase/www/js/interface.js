// The Status bar, Keyboard and Toast cards: the bar to change and tap, the keyboard's events as
// they come, and toasts to try.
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

    let taps = 0;
    window.addEventListener('statusTap', function () {
        taps += 1;
        byId('statusbar-event').textContent = 'Tapped ' + taps + (taps === 1 ? ' time' : ' times');
        report('Status bar: tapped');
    });
    window.addEventListener('statusbarchange', function () {
        showStatusBarState();
    });

    function showStatusBarState() {
        const visible = tevara.plugins.StatusBar.isVisible;
        const badge = byId('statusbar-state');
        badge.dataset.state = visible ? 'ready' : 'waiting';
        badge.textContent = visible ? 'Shown' : 'Hidden';
        byId('statusbar-toggle').textContent = visible ? 'Hide' : 'Show';
    }

    function wireStatusBar() {
        const StatusBar = tevara.plugins.StatusBar;
        let overlays = false;
        let light = true;
        showStatusBarState();
        byId('statusbar-toggle').addEventListener('click', function () {
            if (StatusBar.isVisible) StatusBar.hide();
            else StatusBar.show();
        });
        byId('statusbar-overlay').addEventListener('click', function () {
            overlays = !overlays;
            StatusBar.overlaysWebView(overlays);
            byId('statusbar-overlay').textContent = overlays ? 'Start below the bar' : 'Run under the bar';
        });
        byId('statusbar-style').addEventListener('click', function () {
            light = !light;
            if (light) StatusBar.styleLightContent();
            else StatusBar.styleDefault();
            byId('statusbar-style').textContent = light ? 'Dark text' : 'Light text';
        });
        byId('statusbar-color').addEventListener('change', function (event) {
            const value = event.target.value;
            if (value.startsWith('#')) StatusBar.backgroundColorByHexString(value);
            else StatusBar.backgroundColorByName(value);
        });
    }

    document.addEventListener('deviceready', function () {
        wireStatusBar();
        tevara.plugins.Toast.show({
            message: 'Welcome to the Tevara showcase',
            duration: 'long',
            position: 'bottom',
        }).catch(function (error) {
            report('Toast: ' + error.message);
        });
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
