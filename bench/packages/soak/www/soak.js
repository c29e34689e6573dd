// The soak's work, the same on both pages: for PAGE_SECONDS, rounds of bridge calls, file
// commands and a download and upload over the driver's loopback server; then QUIET_SECONDS
// without a call, as an app waiting on its user is (the web view drops what it keeps for the
// page's messages after a while, and whatever the host holds on to past that shows as growth);
// then it moves to the other page, where the same starts again. Reports "SOAK <page> <rounds>
// rounds <failures> failures" before each move and "SOAK FAIL <what>" for a call that failed.
const PAGE_SECONDS = 20;
const QUIET_SECONDS = 15;

document.addEventListener('deviceready', async () => {
    const exec = tevara.require('tevara/exec');
    const report = (line) => exec(null, null, 'Console', 'logLevel', ['LOG', 'SOAK ' + line]);
    const call = (service, action, args) =>
        new Promise((resolve, reject) => exec(resolve, reject, service, action, args || []));
    const file = tevara.plugins.file;
    const transfers = tevara.plugins.fileTransfer;
    const badge = tevara.plugins.badge;
    const page = location.pathname.split('/').pop() || 'index.html';
    const end = performance.now() + PAGE_SECONDS * 1000;
    let rounds = 0;
    let failures = 0;

    async function step(what, work) {
        try {
            await work();
        } catch (error) {
            failures++;
            report(`FAIL ${what} ${error.message} ${JSON.stringify(error.nativeMessage)}`);
        }
    }

    const root = (await file.requestFileSystem(file.LocalFileSystem.PERSISTENT)).root;
    const text = 'soak '.repeat(20000);
    while (performance.now() < end) {
        await step('bridge', async () => {
            for (let i = 0; i < 50; i++) {
                await call('Device', 'getDeviceInfo');
                await badge.set(i);
            }
            await badge.configure({ round: rounds });
        });
        await step('files', async () => {
            const entry = await file.getFile(root, `soak-${rounds % 4}.txt`, { create: true });
            await file.write(entry, text);
            if ((await file.readAsText(entry)).length !== text.length)
                throw new Error('read back a different length');
            await file.getMetadata(entry);
            await file.copyTo(entry, root, 'soak-copy.txt');
            await file.readEntries(root);
            await file.remove(root.nativeURL + 'soak-copy.txt');
        });
        await step('transfers', async () => {
            const target = root.nativeURL + 'soak.bin';
            await transfers.download(SERVER + '/bytes?size=262144', target);
            const answer = await transfers.upload(target, SERVER + '/upload',
                { headers: { 'Content-Type': 'application/octet-stream' } });
            if (JSON.parse(answer.response).length !== 262144)
                throw new Error('the server got a different length');
            await file.remove(target);
        });
        rounds++;
    }
    await new Promise((resolve) => setTimeout(resolve, QUIET_SECONDS * 1000));
    report(`${page} ${rounds} rounds ${failures} failures`);
    location.href = page === 'index.html' ? 'other.html' : 'index.html';
});
