/*
 * device.js: window.device, what the app runs on. Load it with a <script> after tevara.js.
 *
 * It asks the Device plugin ("Device" "getDeviceInfo") at once and holds deviceready back until
 * the answer is in, so deviceready listeners find the object filled:
 *
 *   device.available      true once the plugin has answered with a dictionary
 *   device.manufacturer, device.model, device.platform, device.version, device.uuid,
 *   device.tevara         texts, as the plugin reported them
 *   device.isVirtual      a boolean
 *   device.getInfo(success, fail)
 *       Asks the plugin again; success gets its dictionary, fail an Error with `code` and
 *       `nativeMessage` ('tevara/error'). Does not change window.device.
 *
 * Members stay null when the plugin fails or answers one of them with the wrong type; the
 * console says why. deviceready is not held up by a failure.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.holdDeviceReady !== 'function') {
        console.error('device.js needs tevara.js, loaded before it');
        return;
    }

    tevara.define('tevara-plugin-device/device', function (require, exports, module) {
        const exec = require('tevara/exec');
        const pluginError = require('tevara/error');

        // The plugin's keys and the type each value must have.
        const PROPERTY_TYPES = Object.freeze({
            manufacturer: 'string',
            model: 'string',
            platform: 'string',
            version: 'string',
            uuid: 'string',
            tevara: 'string',
            isVirtual: 'boolean',
        });

        const device = { available: false };
        for (const key of Object.keys(PROPERTY_TYPES)) {
            device[key] = null;
        }

        // Not enumerable, so the object lists (and serialises to) its data only.
        Object.defineProperty(device, 'getInfo', {
            value: function getInfo(success, fail) {
                exec(
                    success,
                    typeof fail === 'function'
                        ? function (answer) {
                              fail(pluginError('Device', 'getDeviceInfo', answer));
                          }
                        : fail,
                    'Device',
                    'getDeviceInfo',
                    []
                );
            },
        });

        // Takes the plugin's answer into `device`; returns the problems found, [] when none.
        function takeInfo(info) {
            if (info === null || typeof info !== 'object' || Array.isArray(info)) {
                return ['the answer is not an object: ' + JSON.stringify(info)];
            }
            const problems = [];
            for (const [key, type] of Object.entries(PROPERTY_TYPES)) {
                const value = info[key];
                if (typeof value === type) {
                    device[key] = value;
                } else {
                    problems.push('"' + key + '" is ' + JSON.stringify(value) + ', not a ' + type);
                }
            }
            device.available = true;
            return problems;
        }

        module.exports = { device: device, takeInfo: takeInfo };
    });

    const deviceModule = tevara.require('tevara-plugin-device/device');
    window.device = deviceModule.device;

    const release = tevara.holdDeviceReady('the Device plugin');
    deviceModule.device.getInfo(
        function (info) {
            try {
                const problems = deviceModule.takeInfo(info);
                if (problems.length > 0) {
                    console.error(
                        'Tevara: odd answer from the Device plugin: ' + problems.join('; ')
                    );
                }
            } finally {
                release();
            }
        },
        function (error) {
            console.error('Tevara: could not read the device information: ' + error.message);
            release();
        }
    );
})();
