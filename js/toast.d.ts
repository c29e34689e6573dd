/*
 * toast.d.ts: the types of toast.js (tevara.plugins.Toast).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.Toast {
    interface Styling {
        opacity?: number;
        cornerRadius?: number;
        /** '#RRGGBB'. */
        backgroundColor?: string;
        textColor?: string;
        horizontalPadding?: number;
        verticalPadding?: number;
        textSize?: number;
    }

    interface Options<Data = unknown> {
        message: string;
        position: 'top' | 'center' | 'bottom';
        /** 'short' (2 s), 'long' (4 s) or milliseconds. */
        duration?: 'short' | 'long' | number;
        /** Shifts the toast down (negative: up), in pixels. */
        addPixelsY?: number;
        /** Comes back with the event. */
        data?: Data;
        styling?: Styling;
    }

    /**
     * How the toast went: 'hide' when its time ended, 'touch' when the user tapped it,
     * 'replaced' when a later show took over.
     */
    type Result<Data = unknown> =
        | { event: 'hide' | 'touch'; message: string; data?: Data }
        | { event: 'replaced' };

    interface Module {
        show<Data = unknown>(options: Options<Data>): Promise<Result<Data>>;
        /** Fades the current toast out; its show resolves when its time ends. */
        hide(): Promise<void>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-x-toast/toast': Toast.Module;
    }
    interface Plugins {
        Toast: Toast.Module;
    }
}
