/*
 * market.d.ts: the types of market.js (tevara.plugins.market).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.Market {
    interface Module {
        /** Hands the page of the application `appId` ("org.gnome.Maps") to the software centre. */
        open(appId: string): Promise<void>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-market/market': Market.Module;
    }
    interface Plugins {
        market: Market.Module;
    }
}
