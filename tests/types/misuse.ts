// Mistakes a page could make, each of which the declarations must catch. Every line marked
// "// error TSnnnn" has to fail with that error and no other line may fail: check-misuse.mjs
// runs tsc over this file and compares. A declaration that turned into `any` lets its line
// through, and the check fails.

async function misuse(): Promise<void> {
    const plugins = tevara.plugins;
    const exec = tevara.require('tevara/exce'); // error TS2345
    tevara.require('tevara/exec')('Echo', null, 'Echo', 'echo'); // error TS2345
    tevara.fireDocumentEvent(42); // error TS2345
    tevara.holdDeviceReady('sample')('now'); // error TS2554
    const status: 2 = tevara.callbackStatus.OK; // error TS2322
    const missing = plugins.htttp; // error TS2551
    document.addEventListener('deviceready', (event: KeyboardEvent) => event.key); // error TS2769

    device.platform = 'Linux'; // error TS2540
    const wired = navigator.connection.type === 'wired'; // error TS2367
    window.addEventListener('statusbarchange', (event) => event.visble); // error TS2551
    window.addEventListener('native.keyboardshow', (event) => event.height); // error TS2339

    await plugins.http.get('https://example.org/', { responceType: 'json' }); // error TS2345
    await plugins.http.post('https://example.org/', 'text', { serializer: 'raw' }); // error TS2345
    const text: string = (await plugins.http.get('u', { responseType: 'blob' })).data; // error TS2322
    await plugins.http.setServerTrustMode('none'); // error TS2345
    await plugins.appAvailability.check(42); // error TS2345
    await plugins.badge.set(true); // error TS2345
    await plugins.callNumber.call(null); // error TS2345
    await plugins.camera.getPicture({ quailty: 50 }); // error TS2345
    await plugins.camera.getPicture({ destinationType: 5 }); // error TS2322
    await plugins.emailComposer.open({ to: 'a@example.org' }); // error TS2322
    await plugins.fileOpener2.open('a.pdf', 'application/pdf', { showPrevew: true }); // error TS2345
    await plugins.file.getFile('tevfile://localhost/persistent/', 'a', { crate: true }); // error TS2345
    await plugins.file.write('tevfile://localhost/persistent/a', 42); // error TS2345
    const size: string = await plugins.file.getFreeDiskSpace(); // error TS2322
    plugins.fileTransfer.download('https://example.org/', 'a', { onProgress: (p: string) => p }); // error TS2322
    await plugins.filePicker.pickFile(42); // error TS2345
    await plugins.googleplus.login({ offline: 'yes' }); // error TS2322
    await plugins.Keyboard.hideFormAccessoryBar('yes'); // error TS2345
    await plugins.market.open(); // error TS2554
    plugins.OneSignal.sendTag('level', { value: 3 }); // error TS2345
    plugins.OneSignal.setNotificationOpenedHandler((opened: string) => opened); // error TS2345
    await plugins.safariViewController.show({ uri: 'https://example.org/' }); // error TS2345
    await plugins.signInWithApple.signin({ requestedScopes: 'email' }); // error TS2322
    await plugins.StatusBar.backgroundColorByName('grey'); // error TS2345
    await plugins.Toast.show({ message: 'Saved', position: 'middle' }); // error TS2322
    await plugins.vibration.vibrate(200); // error TS2554
    console.log(exec, status, missing, wired, text, size);
}
void misuse();
