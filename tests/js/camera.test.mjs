import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { ERROR, OK, loadPage } from './page-modules.mjs';

const IO_EXCEPTION = 8;
const plain = (value) => JSON.parse(JSON.stringify(value));

describe('tevara.plugins.camera', () => {
    test('getPicture sends the options in the plugin\'s order, defaults as null', async () => {
        const page = loadPage(['camera.js']);
        const camera = page.context.tevara.plugins.camera;
        const picture = camera.getPicture({
            quality: 80,
            destinationType: camera.DestinationType.DATA_URL,
            sourceType: camera.PictureSourceType.PHOTOLIBRARY,
            targetWidth: 320,
            targetHeight: 240,
            encodingType: camera.EncodingType.PNG,
            correctOrientation: true,
            cameraDirection: camera.Direction.FRONT,
        });
        const empty = camera.getPicture();
        const calls = page.posted.filter(([, service, action]) => service === 'Camera' && action === 'takePicture');
        assert.deepEqual(plain(calls.map((call) => call[3])), [
            [80, 0, 0, 320, 240, 1, null, null, true, null, null, 1],
            [null, null, null, null, null, null, null, null, null, null, null, null],
        ]);
        page.answer(calls[0][0], OK, 'data:image/png;base64,AAAA');
        page.answer(calls[1][0], OK, 'file:///tmp/tev_photo_1.jpg');
        assert.equal(await picture, 'data:image/png;base64,AAAA');
        assert.equal(await empty, 'file:///tmp/tev_photo_1.jpg');
    });

    test('refusals reject with the native message; cleanup resolves with nothing', async () => {
        const page = loadPage(['camera.js']);
        const camera = page.context.tevara.plugins.camera;
        const refused = camera.getPicture({});
        page.answerCall('Camera', 'takePicture', ERROR, 'No camera available');
        await assert.rejects(refused, (error) => {
            assert.match(error.message, /^Camera\.takePicture: No camera available/);
            assert.equal(error.nativeMessage, 'No camera available');
            return true;
        });
        const cleaned = camera.cleanup();
        page.answerCall('Camera', 'cleanup', OK, null);
        assert.equal(await cleaned, undefined);
        const failed = loadPage(['camera.js']);
        const stuck = failed.context.tevara.plugins.camera.cleanup();
        failed.answerCall('Camera', 'cleanup', IO_EXCEPTION, 'One or more files failed to be deleted.');
        await assert.rejects(stuck, (error) => error.nativeMessage === 'One or more files failed to be deleted.');
    });
});
