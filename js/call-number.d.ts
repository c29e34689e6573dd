/*
 * call-number.d.ts: the types of call-number.js (tevara.plugins.callNumber).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.CallNumber {
    /** The nativeMessage of call()'s error. */
    type Reason = 'NoFeatureCallSupported' | 'CouldNotCallPhoneNumber' | 'InvalidPhoneNumber';

    interface Module {
        /** number: "+1 555 0100", "tel:+15550100" or a whole number. */
        call(number: string | number): Promise<void>;
        isCallSupported(): Promise<boolean>;
    }
}

declare namespace Tevara {
    interface Modules {
        'call-number/callNumber': CallNumber.Module;
    }
    interface Plugins {
        callNumber: CallNumber.Module;
    }
}
