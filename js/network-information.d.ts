/*
 * network-information.d.ts: the types of network-information.js (navigator.connection,
 * window.Connection and the document events 'offline' and 'online').
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.NetworkInformation {
    interface ConnectionTypes {
        readonly UNKNOWN: 'unknown';
        readonly ETHERNET: 'ethernet';
        readonly WIFI: 'wifi';
        readonly CELL_2G: '2g';
        readonly CELL_3G: '3g';
        readonly CELL_4G: '4g';
        readonly CELL: 'cellular';
        readonly NONE: 'none';
    }
    type ConnectionType = ConnectionTypes[keyof ConnectionTypes];

    /** navigator.connection: dispatches 'change' on every change of the type. */
    interface Connection extends EventTarget {
        /** Known at deviceready; 'unknown' until then and when the plugin fails. */
        readonly type: ConnectionType;
    }

    interface NetworkModule {
        connection: Connection;
        /** Takes one answer of the plugin. */
        takeType(word: unknown): void;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-network-information/Connection': NetworkInformation.ConnectionTypes;
        'tevara-plugin-network-information/network': NetworkInformation.NetworkModule;
    }
}

declare var Connection: Tevara.NetworkInformation.ConnectionTypes;

interface Navigator {
    readonly connection: Tevara.NetworkInformation.Connection;
}

interface DocumentEventMap {
    offline: CustomEvent<null>;
    online: CustomEvent<null>;
}
