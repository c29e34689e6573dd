/*
 * camera.d.ts: the types of camera.js (tevara.plugins.camera).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.Camera {
    interface DestinationTypes {
        readonly DATA_URL: 0;
        readonly FILE_URI: 1;
        /** Answered as FILE_URI. */
        readonly NATIVE_URI: 2;
    }
    interface PictureSourceTypes {
        readonly PHOTOLIBRARY: 0;
        readonly CAMERA: 1;
        readonly SAVEDPHOTOALBUM: 2;
    }
    interface EncodingTypes {
        readonly JPEG: 0;
        readonly PNG: 1;
    }
    interface MediaTypes {
        readonly PICTURE: 0;
        readonly VIDEO: 1;
        readonly ALLMEDIA: 2;
    }
    interface Directions {
        readonly BACK: 0;
        readonly FRONT: 1;
    }
    interface PopoverArrowDirections {
        readonly ARROW_UP: 1;
        readonly ARROW_DOWN: 2;
        readonly ARROW_LEFT: 4;
        readonly ARROW_RIGHT: 8;
        readonly ARROW_ANY: 15;
    }

    type DestinationType = DestinationTypes[keyof DestinationTypes];
    type PictureSourceType = PictureSourceTypes[keyof PictureSourceTypes];
    type EncodingType = EncodingTypes[keyof EncodingTypes];
    type MediaType = MediaTypes[keyof MediaTypes];
    type Direction = Directions[keyof Directions];
    type PopoverArrowDirection = PopoverArrowDirections[keyof PopoverArrowDirections];

    /** Accepted; pickers are never popovers here. */
    interface PopoverOptions {
        x?: number;
        y?: number;
        width?: number;
        height?: number;
        arrowDir?: PopoverArrowDirection;
    }

    /** Every option has a default: FILE_URI from the CAMERA, a JPEG of quality 50. */
    interface Options {
        /** JPEG quality, 0 to 100. */
        quality?: number;
        destinationType?: DestinationType;
        sourceType?: PictureSourceType;
        /** Fit the picture inside this box: give both, or neither. */
        targetWidth?: number;
        targetHeight?: number;
        encodingType?: EncodingType;
        /** The camera records a video for VIDEO. */
        mediaType?: MediaType;
        /** Accepted; there is no cropping screen here. */
        allowsEditing?: boolean;
        correctOrientation?: boolean;
        saveToPhotoAlbum?: boolean;
        popoverOptions?: PopoverOptions;
        cameraDirection?: Direction;
    }

    interface Module {
        readonly DestinationType: DestinationTypes;
        readonly PictureSourceType: PictureSourceTypes;
        readonly EncodingType: EncodingTypes;
        readonly MediaType: MediaTypes;
        readonly Direction: Directions;
        readonly PopoverArrowDirection: PopoverArrowDirections;
        /**
         * A file URL of a copy in the app's temporary folder, or a data URL, as
         * destinationType asks (a video always answers its file URL). The error's
         * nativeMessage says why, e.g. "No Image Selected".
         */
        getPicture(options?: Options): Promise<string>;
        /** Removes the temporary copies. */
        cleanup(): Promise<void>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-camera/camera': Camera.Module;
    }
    interface Plugins {
        camera: Camera.Module;
    }
}
