/*
 * safariviewcontroller.d.ts: the types of safariviewcontroller.js
 * (tevara.plugins.safariViewController).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.SafariViewController {
    interface ShowOptions {
        /** http: or https: only. */
        url: string;
        /** Load the page without showing anything. */
        hidden?: boolean;
        /** "#RRGGBB": the bar's background. */
        barColor?: string;
        /** "#RRGGBB": its button's text. */
        controlTintColor?: string;
        /** Stands in for controlTintColor. */
        tintColor?: string;
        /** Accepted; the window manager presents the sheet its own way. */
        animated?: boolean;
        transition?: string;
        /** Accepted; there is no reader mode. */
        enterReaderModeIfAvailable?: boolean;
    }

    /** 'closed': the user closed the sheet with Done; no event follows. */
    type SheetEvent = 'opened' | 'loaded' | 'closed';

    interface Module {
        isAvailable(): Promise<boolean>;
        /** Resolves once the sheet is open; a later show() takes over the events. */
        show(options: ShowOptions, onEvent?: (event: SheetEvent) => void): Promise<void>;
        /** 'closed' is not sent. */
        hide(): Promise<void>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-safariviewcontroller/safariViewController': SafariViewController.Module;
    }
    interface Plugins {
        safariViewController: SafariViewController.Module;
    }
}
