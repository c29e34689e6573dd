/*
 * keyboard.d.ts: the types of keyboard.js (tevara.plugins.Keyboard) and its window events.
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.Keyboard {
    /** 'native.keyboardshow' and 'native.showkeyboard'. */
    type ShowEvent = DataEvent<{ keyboardHeight: number }>;

    interface Module {
        /** True while the keyboard is up. */
        readonly isVisible: boolean;
        hideFormAccessoryBar(hide: boolean): Promise<void>;
        disableScroll(disable: boolean): Promise<void>;
        /** Takes the focus from editable content. */
        close(): Promise<void>;
        /** Native code cannot bring the keyboard up: it logs so. */
        show(): Promise<void>;
    }
}

declare namespace Tevara {
    interface Modules {
        'quarra-plugin-keyboard/keyboard': Keyboard.Module;
    }
    interface Plugins {
        Keyboard: Keyboard.Module;
    }
}

interface WindowEventMap {
    'native.keyboardshow': Tevara.Keyboard.ShowEvent;
    'native.showkeyboard': Tevara.Keyboard.ShowEvent;
    'native.keyboardhide': CustomEvent<null>;
    'native.hidekeyboard': CustomEvent<null>;
}
