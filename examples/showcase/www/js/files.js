// The Files card: a small browser of the persistent file system. On the first start it puts a
// welcome text, a picture and a notes folder there; on every start it checks that the File
// plugin writes, reads back and lists, and reports what it saw.
(function () {
    'use strict';

    const WELCOME_NAME = 'welcome.txt';
    const WELCOME_TEXT =
        'Welcome to the Tevara showcase.\n\n' +
        'This file lives in the app\'s persistent file system. Create files and folders below, ' +
        'open them, and delete what you no longer need.\n';
    const IDEAS_TEXT = 'Ideas\n- a photo diary\n- a shopping list that works offline\n';
    const PICTURE_NAME = 'picture.png';
    const IMAGE_EXTENSIONS = /\.(png|jpe?g|gif|webp|svg)$/i;

    const byId = (id) => document.getElementById(id);
    const report = (line) => window.showcase.report('Files: ' + line);

    let file = null; // tevara.plugins.file, once deviceready has fired
    let current = null; // the directory entry on show
    let viewing = null; // the full path of the file in the viewer

    function setState(state, label) {
        const badge = byId('files-state');
        badge.dataset.state = state;
        badge.textContent = label;
    }

    function say(text, isError) {
        const message = byId('files-message');
        message.textContent = text;
        message.classList.toggle('is-error', Boolean(isError));
    }

    function isCode(error, name) {
        return error && error.code === file.FileError[name];
    }

    // Creates the file with its content unless something of that name is there already;
    // true when it wrote.
    async function seedFile(directory, name, data) {
        let entry;
        try {
            entry = await file.getFile(directory, name, { create: true, exclusive: true });
        } catch (error) {
            if (isCode(error, 'PATH_EXISTS_ERR')) return false;
            throw error;
        }
        await file.write(entry, data);
        return true;
    }

    function drawPicture() {
        const canvas = document.createElement('canvas');
        canvas.width = 240;
        canvas.height = 150;
        const context = canvas.getContext('2d');
        const gradient = context.createLinearGradient(0, 0, 240, 150);
        gradient.addColorStop(0, '#4f5bd5');
        gradient.addColorStop(1, '#7a4fd5');
        context.fillStyle = gradient;
        context.fillRect(0, 0, 240, 150);
        context.fillStyle = 'rgb(255 255 255 / 35%)';
        for (const [x, y, r] of [[190, 30, 46], [40, 130, 34], [120, 75, 18]]) {
            context.beginPath();
            context.arc(x, y, r, 0, 2 * Math.PI);
            context.fill();
        }
        context.fillStyle = '#fff';
        context.font = 'bold 30px system-ui, sans-serif';
        context.fillText('Tevara', 22, 86);
        return new Promise((resolve, reject) =>
            canvas.toBlob(
                (blob) => (blob ? resolve(blob) : reject(new Error('no PNG'))),
                'image/png'
            )
        );
    }

    // First start: welcome.txt is new. Later starts keep whatever the user left.
    async function seed(root) {
        const wroteWelcome = await seedFile(root, WELCOME_NAME, WELCOME_TEXT);
        if (wroteWelcome) {
            await seedFile(root, PICTURE_NAME, await drawPicture());
            const notes = await file.getDirectory(root, 'notes', { create: true });
            await seedFile(notes, 'ideas.txt', IDEAS_TEXT);
        }
        return wroteWelcome;
    }

    async function checkWelcome(root, wrote) {
        const welcome = await file.getFile(root, WELCOME_NAME);
        const text = await file.readAsText(welcome);
        if (wrote && text !== WELCOME_TEXT) {
            throw new Error(WELCOME_NAME + ' read back differently: ' + JSON.stringify(text));
        }
        const names = (await file.readEntries(root)).map((entry) => entry.name);
        if (!names.includes(WELCOME_NAME)) {
            throw new Error('the listing lacks ' + WELCOME_NAME + ': ' + names.join(', '));
        }
        report(
            (wrote ? 'wrote, read back and listed ' : 'read back and listed ') +
                WELCOME_NAME +
                (wrote ? '' : ' (kept from an earlier start)')
        );
        return welcome;
    }

    // Writes at a position, copies and removes in the temporary file system, where nothing of
    // the user's lives.
    async function checkScratch() {
        const { root } = await file.requestFileSystem(file.LocalFileSystem.TEMPORARY);
        const scratch = await file.getFile(root, 'showcase-check.txt', { create: true });
        await file.write(scratch, 'abcdef');
        await file.write(scratch, 'XY', 2);
        const text = await file.readAsText(scratch);
        const { size } = await file.getMetadata(scratch);
        const copy = await file.copyTo(scratch, root, 'showcase-copy.txt');
        const copied = await file.readAsText(copy);
        await file.remove(copy);
        await file.remove(scratch);
        const left = (await file.readEntries(root)).filter((e) => e.name.startsWith('showcase-'));
        const seen = { text, size, copied, left: left.length };
        const wanted = { text: 'abXY', size: 4, copied: 'abXY', left: 0 };
        if (JSON.stringify(seen) !== JSON.stringify(wanted)) {
            throw new Error('temporary file system: ' + JSON.stringify(seen));
        }
        report('temporary file system: a write at a position, metadata, copy and remove work');
    }

    function entryRow(entry) {
        const item = document.createElement('li');
        item.className = entry.isDirectory ? 'is-directory' : 'is-file';
        const open = document.createElement('button');
        open.type = 'button';
        open.className = 'files-open';
        if (IMAGE_EXTENSIONS.test(entry.name)) {
            const thumbnail = document.createElement('img');
            thumbnail.className = 'files-thumb';
            thumbnail.alt = '';
            thumbnail.src = file.toURL(entry);
            if (entry.name === PICTURE_NAME && entry.fullPath === '/' + PICTURE_NAME) {
                watchPicture(thumbnail);
            }
            open.append(thumbnail);
        } else {
            const icon = document.createElement('span');
            icon.className = 'files-icon';
            icon.setAttribute('aria-hidden', 'true');
            open.append(icon);
        }
        const name = document.createElement('span');
        name.textContent = entry.name + (entry.isDirectory ? '/' : '');
        open.append(name);
        open.addEventListener('click', () =>
            entry.isDirectory ? showFolder(entry) : openFile(entry)
        );
        const remove = document.createElement('button');
        remove.type = 'button';
        remove.className = 'files-delete';
        remove.textContent = 'Delete';
        remove.setAttribute('aria-label', 'Delete ' + entry.name);
        remove.addEventListener('click', () => deleteEntry(entry));
        item.append(open, remove);
        return item;
    }

    // The picture in the root listing shows whether tevfile:// URLs load in the page.
    let pictureReported = false;
    function watchPicture(image) {
        if (pictureReported) return;
        image.addEventListener('load', () => {
            if (pictureReported) return;
            pictureReported = true;
            report(PICTURE_NAME + ' shown through ' + image.src + ' (' + image.naturalWidth +
                ' by ' + image.naturalHeight + ')');
        });
        image.addEventListener('error', () => {
            if (pictureReported) return;
            pictureReported = true;
            report(PICTURE_NAME + ' did not load through ' + image.src);
        });
    }

    function folderLabel(entry) {
        return entry.filesystemName + ':' + entry.fullPath;
    }

    async function showFolder(directory) {
        let entries;
        try {
            entries = await file.readEntries(directory);
        } catch (error) {
            say('Could not list ' + folderLabel(directory) + ': ' + error.message, true);
            return;
        }
        current = directory;
        entries.sort((a, b) => (b.isDirectory - a.isDirectory) || a.name.localeCompare(b.name));
        byId('files-path').textContent = folderLabel(directory);
        byId('files-up').disabled = directory.fullPath === '/';
        byId('files-list').replaceChildren(...entries.map(entryRow));
        byId('files-empty').hidden = entries.length > 0;
    }

    function describeSize(bytes) {
        return bytes === 1 ? '1 byte' : bytes + ' bytes';
    }

    async function openFile(entry) {
        const viewer = byId('files-viewer');
        const text = byId('files-viewer-text');
        const image = byId('files-viewer-image');
        try {
            const metadata = await file.getMetadata(entry);
            byId('files-viewer-name').textContent = entry.name;
            byId('files-viewer-info').textContent =
                describeSize(metadata.size) + ' · ' + metadata.type;
            if (IMAGE_EXTENSIONS.test(entry.name)) {
                image.src = file.toURL(entry);
                image.alt = entry.name;
                text.hidden = true;
                image.hidden = false;
            } else {
                text.textContent = await file.readAsText(entry);
                image.hidden = true;
                image.removeAttribute('src');
                text.hidden = false;
            }
            viewer.hidden = false;
            viewing = entry.fullPath;
        } catch (error) {
            const why = isCode(error, 'ENCODING_ERR') ? 'it is not UTF-8 text' : error.message;
            say('Could not open ' + entry.name + ': ' + why, true);
        }
    }

    async function deleteEntry(entry) {
        if (entry.isDirectory && !window.confirm('Delete ' + entry.name + ' and all it holds?')) {
            return;
        }
        try {
            await (entry.isDirectory ? file.removeRecursively(entry) : file.remove(entry));
            const shown = viewing !== null &&
                (viewing === entry.fullPath ||
                    (entry.isDirectory && viewing.startsWith(entry.fullPath)));
            if (shown) {
                byId('files-viewer').hidden = true;
                viewing = null;
            }
            say('Deleted ' + entry.name + '.');
        } catch (error) {
            say('Could not delete ' + entry.name + ': ' + error.message, true);
        }
        await showFolder(current);
    }

    function creationFailure(name, error) {
        if (isCode(error, 'PATH_EXISTS_ERR')) return name + ' already exists here.';
        if (isCode(error, 'ENCODING_ERR')) return 'A name cannot hold ":", "?" or "#".';
        return 'Could not create ' + name + ': ' + error.message;
    }

    async function createFile(event) {
        event.preventDefault();
        const name = byId('files-name').value.trim();
        if (!name) return;
        try {
            const entry = await file.getFile(current, name, { create: true, exclusive: true });
            await file.write(entry, byId('files-content').value);
            byId('files-form').reset();
            await showFolder(current);
            await openFile(entry);
            say('Created ' + name + '.');
        } catch (error) {
            say(creationFailure(name, error), true);
        }
    }

    async function createFolder() {
        const name = byId('files-name').value.trim();
        if (!name) {
            say('Type the folder\'s name first.', true);
            return;
        }
        try {
            await file.getDirectory(current, name, { create: true, exclusive: true });
            byId('files-form').reset();
            say('Created the folder ' + name + '.');
            await showFolder(current);
        } catch (error) {
            say(creationFailure(name, error), true);
        }
    }

    async function goUp() {
        try {
            await showFolder(await file.getParent(current));
        } catch (error) {
            say('Could not go up: ' + error.message, true);
        }
    }

    async function showFreeSpace() {
        try {
            const bytes = await file.getFreeDiskSpace();
            byId('files-space').textContent = (bytes / 1e9).toFixed(1) + ' GB free';
        } catch (error) {
            byId('files-space').textContent = '';
        }
    }

    async function start() {
        file = tevara.plugins.file;
        byId('files-form').addEventListener('submit', createFile);
        byId('files-new-folder').addEventListener('click', createFolder);
        byId('files-up').addEventListener('click', goUp);
        try {
            const { root } = await file.requestFileSystem(file.LocalFileSystem.PERSISTENT);
            const wrote = await seed(root);
            const welcome = await checkWelcome(root, wrote);
            await showFolder(root);
            await openFile(welcome);
            showFreeSpace();
            setState('ready', 'Browsing');
        } catch (error) {
            setState('missing', 'Failed');
            say(error.message, true);
            report('failed: ' + error.message);
            return;
        }
        try {
            await checkScratch();
        } catch (error) {
            report('failed: ' + error.message);
        }
    }

    document.addEventListener('deviceready', start);
})();
