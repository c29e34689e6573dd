/*
 * network-information.js: navigator.connection and the Connection constants, kept up to date by
 * the NetworkStatus plugin. Load it with a <script> after tevara.js.
 *
 *   Connection.UNKNOWN 'unknown', ETHERNET 'ethernet', WIFI 'wifi', CELL_2G '2g', CELL_3G '3g',
 *   CELL_4G '4g', CELL 'cellular', NONE 'none'
 *   navigator.connection.type
 *       The current connection type, one of the Connection values. The plugin's first answer
 *       comes before deviceready (it holds deviceready back); until then, and when the plugin
 *       fails, the type is 'unknown'.
 *   navigator.connection, event 'change'
 *       Dispatched on every later change of the type.
 *   document events 'offline' and 'online'
 *       'offline' when the type becomes 'none', 'online' when it changes from 'none' to
 *       anything else. The first answer only sets the type: the page learns the state it starts
 *       in from navigator.connection.type, not from an event.
 */
(function () {
    'use strict';

    const tevara = window.tevara;
    if (!tevara || typeof tevara.holdDeviceReady !== 'function') {
        console.error('network-information.js needs tevara.js, loaded before it');
        return;
    }

    const CONNECTION_ID = 'tevara-plugin-network-information/Connection';
    const NETWORK_ID = 'tevara-plugin-network-information/network';

    tevara.define(CONNECTION_ID, function (require, exports, module) {
        module.exports = Object.freeze({
            UNKNOWN: 'unknown',
            ETHERNET: 'ethernet',
            WIFI: 'wifi',
            CELL_2G: '2g',
            CELL_3G: '3g',
            CELL_4G: '4g',
            CELL: 'cellular',
            NONE: 'none',
        });
    });

    tevara.define(NETWORK_ID, function (require, exports, module) {
        const Connection = require(CONNECTION_ID);
        const knownTypes = new Set(Object.values(Connection));

        const connection = new EventTarget();
        let type = Connection.UNKNOWN;
        let answered = false;
        Object.defineProperty(connection, 'type', {
            enumerable: true,
            get: function () {
                return type;
            },
        });

        // Takes one answer of the plugin's kept callback.
        function takeType(word) {
            let next = word;
            if (!knownTypes.has(next)) {
                console.error(
                    'Tevara: the NetworkStatus plugin sent an unknown connection type: ' +
                        JSON.stringify(word)
                );
                next = Connection.UNKNOWN;
            }
            const previous = type;
            const first = !answered;
            answered = true;
            type = next;
            if (first || next === previous) {
                return;
            }
            connection.dispatchEvent(new Event('change'));
            if (next === Connection.NONE) {
                tevara.fireDocumentEvent('offline');
            } else if (previous === Connection.NONE) {
                tevara.fireDocumentEvent('online');
            }
        }

        module.exports = { connection: connection, takeType: takeType };
    });

    const network = tevara.require(NETWORK_ID);
    window.Connection = tevara.require(CONNECTION_ID);
    // An own property: it shadows a read-only navigator.connection of the engine, if any.
    Object.defineProperty(navigator, 'connection', {
        configurable: true,
        enumerable: true,
        value: network.connection,
    });

    const release = tevara.holdDeviceReady('the NetworkStatus plugin');
    // One kept callback: the plugin sends the current type now and every change later. Calling
    // getConnectionInfo again would move those answers to the new call.
    tevara.require('tevara/exec')(
        function (word) {
            try {
                network.takeType(word);
            } finally {
                release();
            }
        },
        function (answer) {
            const pluginError = tevara.require('tevara/error');
            const error = pluginError('NetworkStatus', 'getConnectionInfo', answer);
            console.error('Tevara: could not read the connection type: ' + error.message);
            release();
        },
        'NetworkStatus',
        'getConnectionInfo',
        []
    );
})();
