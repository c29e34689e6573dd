// The Pictures card: takes a picture with the camera (the test pattern when the machine has none)
// or chooses one from the Pictures folder, shows it, and lists the metadata its JPEG carries.
(function () {
    'use strict';

    const byId = (id) => document.getElementById(id);
    const report = (line) => window.showcase.report('Pictures: ' + line);

    function say(text, isError) {
        const message = byId('pictures-message');
        message.textContent = text;
        message.classList.toggle('is-error', Boolean(isError));
    }

    // The EXIF block of a JPEG, read enough to show what a picture says about itself.
    function readExif(bytes) {
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        let at = 2;
        while (at + 4 <= view.byteLength && view.getUint8(at) === 0xff) {
            const marker = view.getUint8(at + 1);
            const length = view.getUint16(at + 2);
            if (marker === 0xe1 && view.getUint32(at + 4) === 0x45786966) {
                return readTiff(new DataView(view.buffer, view.byteOffset + at + 10, length - 8));
            }
            if (marker < 0xe0 || marker > 0xef) break;
            at += 2 + length;
        }
        return null;
    }

    function readTiff(tiff) {
        const little = tiff.getUint16(0) === 0x4949;
        const u16 = (at) => tiff.getUint16(at, little);
        const u32 = (at) => tiff.getUint32(at, little);
        const text = (at, count) => {
            let value = '';
            for (let i = 0; i < count - 1; i++) value += String.fromCharCode(tiff.getUint8(at + i));
            return value;
        };
        const rationals = (at, count) => {
            const values = [];
            for (let i = 0; i < count; i++) values.push(u32(at + 8 * i) / u32(at + 8 * i + 4));
            return values;
        };
        // The entries of one IFD as { tag: value }.
        const ifd = (offset) => {
            const entries = {};
            const count = u16(offset);
            for (let i = 0; i < count; i++) {
                const entry = offset + 2 + 12 * i;
                const tag = u16(entry), type = u16(entry + 2), n = u32(entry + 4);
                const size = [0, 1, 1, 2, 4, 8][type] * n;
                const valueAt = size > 4 ? u32(entry + 8) : entry + 8;
                if (type === 2) entries[tag] = text(valueAt, n);
                else if (type === 3) entries[tag] = u16(valueAt);
                else if (type === 4) entries[tag] = u32(valueAt);
                else if (type === 5) entries[tag] = rationals(valueAt, n);
                else if (type === 1) entries[tag] = tiff.getUint8(valueAt);
            }
            return entries;
        };
        const first = ifd(u32(4));
        const exif = first[0x8769] ? ifd(first[0x8769]) : {};
        const gps = first[0x8825] ? ifd(first[0x8825]) : {};
        const facts = {};
        if (first[0x0112]) facts.Orientation = first[0x0112];
        if (first[0x010f]) facts.Camera = first[0x010f] + ' ' + (first[0x0110] || '');
        if (exif[0x9003]) facts.Taken = exif[0x9003];
        if (exif[0xa002]) facts['Pixel size'] = exif[0xa002] + ' × ' + exif[0xa003];
        const degrees = (dms) => dms[0] + dms[1] / 60 + dms[2] / 3600;
        if (gps[2] && gps[4]) {
            facts.Location = degrees(gps[2]).toFixed(5) + '° ' + gps[1] + ', ' +
                degrees(gps[4]).toFixed(5) + '° ' + gps[3];
        }
        if (gps[6]) facts.Altitude = (gps[5] ? '-' : '') + gps[6][0].toFixed(1) + ' m';
        return facts;
    }

    async function bytesOf(url) {
        const response = await fetch(url);
        return new Uint8Array(await response.arrayBuffer());
    }

    function showFacts(facts) {
        const list = byId('pictures-facts');
        list.replaceChildren();
        for (const [name, value] of Object.entries(facts)) {
            const term = document.createElement('dt');
            term.textContent = name;
            const detail = document.createElement('dd');
            detail.textContent = String(value);
            list.append(term, detail);
        }
    }

    async function show(url) {
        const image = byId('pictures-image');
        await new Promise((resolve, reject) => {
            image.onload = resolve;
            image.onerror = () => reject(new Error('the picture could not be shown'));
            image.src = url.startsWith('file:') ? url + '?shown=' + Date.now() : url;
        });
        const facts = {
            Answer: url.startsWith('data:') ? 'data URL, ' + url.length + ' characters' : url,
            Shown: image.naturalWidth + ' × ' + image.naturalHeight,
        };
        try {
            Object.assign(facts, readExif(await bytesOf(url)) || { Metadata: 'none' });
        } catch (error) {
            facts.Metadata = 'not readable here (' + error.message + ')';
        }
        showFacts(facts);
        report(facts.Shown + ' ' + (url.startsWith('data:') ? 'data URL' : 'file URL'));
    }

    function start(camera) {
        const options = (sourceType) => ({
            sourceType: sourceType,
            destinationType: byId('pictures-data').checked
                ? camera.DestinationType.DATA_URL : camera.DestinationType.FILE_URI,
            targetWidth: 1024,
            targetHeight: 1024,
            correctOrientation: true,
            quality: 80,
        });
        const take = (sourceType, what) => async () => {
            say('Waiting for ' + what + '…');
            try {
                await show(await camera.getPicture(options(sourceType)));
                say('Here is ' + what + ', upright and fitted into 1024 × 1024.');
            } catch (error) {
                say(error.nativeMessage || error.message, true);
                report(error.nativeMessage || error.message);
            }
        };
        byId('pictures-take').addEventListener('click',
            take(camera.PictureSourceType.CAMERA, 'the picture'));
        byId('pictures-choose').addEventListener('click',
            take(camera.PictureSourceType.PHOTOLIBRARY, 'the chosen picture'));
        byId('pictures-cleanup').addEventListener('click', async () => {
            try {
                await camera.cleanup();
                say('The temporary copies are gone.');
            } catch (error) {
                say(error.nativeMessage || error.message, true);
            }
        });
    }

    document.addEventListener('deviceready', () => start(tevara.plugins.camera));
})();
