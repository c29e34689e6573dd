/*
 * statusbar.d.ts: the types of statusbar.js (tevara.plugins.StatusBar) and its window events.
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.StatusBar {
    type ColorName =
        | 'black'
        | 'darkGray'
        | 'lightGray'
        | 'white'
        | 'gray'
        | 'red'
        | 'green'
        | 'blue'
        | 'cyan'
        | 'yellow'
        | 'magenta'
        | 'orange'
        | 'purple'
        | 'brown'
        | 'clear';

    /** 'statusbarchange': the bar was hidden or shown after the page started. */
    type ChangeEvent = DataEvent<{ visible: boolean }>;

    /** The commands resolve once sent. */
    interface StatusBar {
        /** Whether the bar shows; known at deviceready and kept current. */
        readonly isVisible: boolean;
        /** true: the web view runs under the bar; false: it starts below it. */
        overlaysWebView(overlay: boolean): Promise<void>;
        /** Dark text. */
        styleDefault(): Promise<void>;
        /** Light text. */
        styleLightContent(): Promise<void>;
        styleBlackTranslucent(): Promise<void>;
        styleBlackOpaque(): Promise<void>;
        backgroundColorByName(name: ColorName): Promise<void>;
        /** '#RRGGBB'. */
        backgroundColorByHexString(hex: string): Promise<void>;
        hide(): Promise<void>;
        show(): Promise<void>;
    }

    interface Module {
        StatusBar: StatusBar;
        /** Takes one answer of the plugin's event callback. */
        takeEvent(answer: unknown): void;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-statusbar/statusbar': StatusBar.Module;
    }
    interface Plugins {
        StatusBar: StatusBar.StatusBar;
    }
}

interface WindowEventMap {
    statusbarchange: Tevara.StatusBar.ChangeEvent;
    /** The user clicked the bar where it has no button. */
    statusTap: CustomEvent<null>;
}
