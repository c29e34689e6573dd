/*
 * camera.js: tevara.plugins.camera, pictures and videos from the camera or the photo library,
 * over the Camera plugin. Load it with a <script> after tevara.js. Usable once deviceready has
 * fired.
 *
 *   getPicture(options)  -> the picture: a file URL of a copy in the app's temporary folder
 *                           ("file://.../tev_photo_<seconds>.jpg"), or a data URL
 *                           ("data:image/jpeg;base64,..."), as options.destinationType asks.
 *                           A video (chosen from the library, or recorded with the camera when
 *                           mediaType is VIDEO) answers the file URL of its copy.
 *       options: {
 *         quality: 50                JPEG quality, 0 to 100
 *         destinationType: FILE_URI  DATA_URL, FILE_URI or NATIVE_URI (answered as FILE_URI)
 *         sourceType: CAMERA         CAMERA, PHOTOLIBRARY or SAVEDPHOTOALBUM
 *         targetWidth, targetHeight  fit the picture inside this box (both, or neither)
 *         encodingType: JPEG         JPEG or PNG
 *         mediaType: PICTURE         PICTURE, VIDEO or ALLMEDIA; the camera records for VIDEO
 *         allowsEditing: false       accepted; there is no cropping screen here
 *         correctOrientation: false  turn the picture upright (scaling does too)
 *         saveToPhotoAlbum: false    also save the picture in the user's Pictures
 *         popoverOptions             accepted; pickers are never popovers here
 *         cameraDirection: BACK      BACK or FRONT
 *       }
 *       Rejects with the page modules' one error ('tevara/error' of tevara.js) whose
 *       nativeMessage is "No camera available", "has no access to camera", "No Image Selected",
 *       or why a chosen file could not be read or written.
 *   cleanup()            -> undefined once the temporary copies ("tev_photo_...") are gone;
 *                           rejects with "One or more files failed to be deleted."
 *
 * The option values are on tevara.plugins.camera as DestinationType, PictureSourceType,
 * EncodingType, MediaType, Direction and PopoverArrowDirection.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.define !== 'function') {
        console.error('camera.js needs tevara.js, loaded before it');
        return;
    }

    const SERVICE = 'Camera';

    tevara.define('tevara-plugin-camera/camera', function (require, exports, module) {
        const callPlugin = require('tevara/call');

        const DestinationType = Object.freeze({ DATA_URL: 0, FILE_URI: 1, NATIVE_URI: 2 });
        const PictureSourceType = Object.freeze({ PHOTOLIBRARY: 0, CAMERA: 1, SAVEDPHOTOALBUM: 2 });
        const EncodingType = Object.freeze({ JPEG: 0, PNG: 1 });
        const MediaType = Object.freeze({ PICTURE: 0, VIDEO: 1, ALLMEDIA: 2 });
        const Direction = Object.freeze({ BACK: 0, FRONT: 1 });
        const PopoverArrowDirection = Object.freeze({
            ARROW_UP: 1, ARROW_DOWN: 2, ARROW_LEFT: 4, ARROW_RIGHT: 8, ARROW_ANY: 15,
        });

        function call(action, args) {
            return callPlugin(SERVICE, action, args);
        }

        // The arguments in the order the plugin reads them; null takes its default.
        function pictureArguments(options) {
            const o = options || {};
            const value = function (name) {
                return o[name] === undefined ? null : o[name];
            };
            return [
                value('quality'), value('destinationType'), value('sourceType'),
                value('targetWidth'), value('targetHeight'), value('encodingType'),
                value('mediaType'), value('allowsEditing'), value('correctOrientation'),
                value('saveToPhotoAlbum'), value('popoverOptions'), value('cameraDirection'),
            ];
        }

        module.exports = Object.freeze({
            DestinationType: DestinationType,
            PictureSourceType: PictureSourceType,
            EncodingType: EncodingType,
            MediaType: MediaType,
            Direction: Direction,
            PopoverArrowDirection: PopoverArrowDirection,
            getPicture: function (options) {
                return call('takePicture', pictureArguments(options));
            },
            cleanup: function () {
                return call('cleanup', []).then(function () {});
            },
        });
    });

    tevara.plugins.camera = tevara.require('tevara-plugin-camera/camera');
})();
