// The Download card: a picture fetched into the persistent file system by the FileTransfer
// plugin, with a progress bar, then shown from its tevfile:// URL.
(function () {
    'use strict';

    const byId = (id) => document.getElementById(id);
    const report = (line) => window.showcase.report(line);

    function state(text, ready) {
        const badge = byId('transfer-state');
        badge.textContent = text;
        badge.dataset.state = ready ? 'ready' : 'waiting';
    }

    document.addEventListener('deviceready', function () {
        const transfers = tevara.plugins.fileTransfer;
        const file = tevara.plugins.file;
        let running = null;

        byId('transfer-start').addEventListener('click', async function () {
            const url = byId('transfer-url').value.trim();
            const name = (url.split('/').pop() || 'picture').replace(/[?#].*$/, '') || 'picture';
            const bar = byId('transfer-progress');
            bar.removeAttribute('value');
            byId('transfer-image').hidden = true;
            byId('transfer-abort').disabled = false;
            byId('transfer-start').disabled = true;
            state('Downloading', false);
            try {
                const root = (await file.requestFileSystem(file.LocalFileSystem.PERSISTENT)).root;
                running = transfers.download(url, root.nativeURL + 'Downloads/' + name, {
                    onProgress: function (event) {
                        if (event.lengthComputable) {
                            bar.max = event.total;
                            bar.value = event.loaded;
                        }
                        byId('transfer-message').textContent = event.loaded + ' bytes';
                    },
                });
                const entry = await running;
                bar.max = 1;
                bar.value = 1;
                const image = byId('transfer-image');
                image.src = file.toURL(entry) + '?' + Date.now();
                image.hidden = false;
                byId('transfer-message').textContent = 'Saved as ' + entry.fullPath;
                state('Done', true);
                report('Download: saved ' + entry.fullPath);
            } catch (error) {
                bar.value = 0;
                byId('transfer-message').textContent = error.message;
                state('Failed', false);
                report('Download: ' + error.message);
            } finally {
                running = null;
                byId('transfer-abort').disabled = true;
                byId('transfer-start').disabled = false;
            }
        });
        byId('transfer-abort').addEventListener('click', function () {
            if (running) running.abort();
        });
    });
})();
