// Checks both the package's page and the snapshot's run. The test writes window.E2E_SNAPSHOT
// (the snapshot folder), window.E2E_SWITCH (whether the package's page switches to it) and
// window.E2E_TONE_LENGTH into settings.js of its copy of the package, and a WAV file as
// www/tone.wav.
window.quarraChecks = function (where) {
    const server = (action, args) => e2e.call('QuarraWebView', action, args);
    return {
        ['served from the quarra scheme (' + where + ')']: async () => {
            if (location.href !== 'quarra://localhost/') return 'loaded ' + location.href;
            if (window.WEBVIEW_SERVER_URL !== undefined && window.WEBVIEW_SERVER_URL !== 'quarra://localhost')
                return 'server URL ' + window.WEBVIEW_SERVER_URL;
        },
        ['plugin round trip (' + where + ')']: async () => {
            const answer = await e2e.call('Echo', 'echo', [where]);
            if (answer !== where) return 'got ' + answer;
        },
        ['the page comes from the ' + where + ' folder']: async () => {
            const folder = await server('getServerBasePath');
            const expected = where === 'snapshot' ? window.E2E_SNAPSHOT : null;
            if (expected ? folder !== expected : !folder.endsWith('/www')) return 'serving ' + folder;
            if (!document.getElementById(where)) return 'the page is not the ' + where + ' page';
        },
        ['byte ranges (' + where + ')']: async () => {
            const part = await fetch('/tone.wav', { headers: { Range: 'bytes=4-7' } });
            const bytes = new Uint8Array(await part.arrayBuffer());
            if (part.status !== 206) return 'status ' + part.status;
            if (part.headers.get('Content-Range') !== 'bytes 4-7/' + window.E2E_TONE_LENGTH)
                return 'Content-Range ' + part.headers.get('Content-Range');
            if (bytes.length !== 4) return bytes.length + ' bytes';
            const beyond = await fetch('/tone.wav', { headers: { Range: 'bytes=99999999-' } });
            if (beyond.status !== 416) return 'past the end: status ' + beyond.status;
        },
        ['the stop-scroll signal reaches the page (' + where + ')']: () =>
            new Promise((resolve) => {
                const timer = setTimeout(() => resolve('QuarraStopScroll.fire was not called'), 5000);
                window.QuarraStopScroll = { fire: () => { clearTimeout(timer); resolve(); } };
                window.webkit.messageHandlers.stopScroll.postMessage(null);
            }),
    };
};
