// Checks both the package's page and the snapshot's run. The test writes into settings.js of
// each folder served window.E2E_SNAPSHOT (the snapshot folder), window.E2E_SWITCH (whether the
// package's page switches to it), window.E2E_TONE_LENGTH and window.E2E_TONE_SECONDS (the bytes
// and seconds of the folder's tone.wav) and window.E2E_OUTSIDE (a WAV file outside the app's
// folders); it puts another WAV file as outside.wav next to each folder served and a one-second
// 160 by 120 video as clip.webm in each.
window.quarraChecks = function (where) {
    const server = (action, args) => e2e.call('QuarraWebView', action, args);
    // The first of the media element's events named, or 'error <code>'.
    const mediaEvent = (media, names) =>
        new Promise((resolve) => {
            const timer = setTimeout(() => resolve('no event of ' + names.join(', ')), 20000);
            const settle = (outcome) => { clearTimeout(timer); resolve(outcome); };
            for (const name of names) media.addEventListener(name, () => settle(name), { once: true });
            media.addEventListener('error', () => settle('error ' + media.error.code), { once: true });
        });
    const mediaElement = (tag, src) => {
        const media = document.createElement(tag);
        media.preload = 'metadata';
        media.src = src;
        return media;
    };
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
        ['audio and video play and seek through the media server (' + where + ')']: async () => {
            if (!/^http:\/\/127\.0\.0\.1:\d+\/[\w-]{40,}$/.test(window.WEBVIEW_MEDIA_URL || ''))
                return 'media URL ' + window.WEBVIEW_MEDIA_URL;
            const played = [
                { tag: 'audio', file: '/tone.wav', seconds: window.E2E_TONE_SECONDS, seekTo: 1.5 },
                { tag: 'video', file: '/clip.webm', seconds: 1, seekTo: 0.5 },
            ];
            // One after the other: a video made while another element seeks here sometimes never
            // leaves prerolling in WebKitGTK, though all its bytes have come.
            for (const { tag, file, seconds, seekTo } of played) {
                const media = mediaElement(tag, window.WEBVIEW_MEDIA_URL + file);
                const what = tag + ': ';
                const loaded = await mediaEvent(media, ['loadedmetadata']);
                if (loaded !== 'loadedmetadata') return what + 'loading: ' + loaded;
                if (Math.abs(media.duration - seconds) > 0.05) return what + 'duration ' + media.duration;
                if (tag === 'video' && media.videoWidth !== 160)
                    return what + 'width ' + media.videoWidth;
                media.currentTime = seekTo;
                const seeked = await mediaEvent(media, ['seeked']);
                if (seeked !== 'seeked') return what + 'seeking: ' + seeked;
                if (Math.abs(media.currentTime - seekTo) > 0.1) return what + 'at ' + media.currentTime;
                media.removeAttribute('src');
                media.load();
            }
        },
        ['the media server answers only the app\'s media, with its token (' + where + ')']: async () => {
            const base = window.WEBVIEW_MEDIA_URL;
            const origin = base.slice(0, base.lastIndexOf('/'));
            const refused = {
                'no token': origin + '/tone.wav',
                'another token': origin + '/' + 'x'.repeat(43) + '/tone.wav',
                'out of the folder': base + '/..%2Foutside.wav',
                'outside the app': base + '/_app_file_' + window.E2E_OUTSIDE,
                'not media': base + '/index.html',
            };
            for (const [what, src] of Object.entries(refused)) {
                const outcome = await mediaEvent(mediaElement('audio', src), ['loadedmetadata']);
                if (outcome !== 'error 4') return what + ': ' + outcome;
            }
        },
        ['the stop-scroll signal reaches the page (' + where + ')']: () =>
            new Promise((resolve) => {
                const timer = setTimeout(() => resolve('QuarraStopScroll.fire was not called'), 5000);
                window.QuarraStopScroll = { fire: () => { clearTimeout(timer); resolve(); } };
                window.webkit.messageHandlers.stopScroll.postMessage(null);
            }),
    };
};
