// A page written in TypeScript that uses tevara.js and every page module the way an app does.
// It is only compiled (tsc --noEmit, strict): it shows the declarations describe real use, and
// `exactly` pins the types that matter, so a declaration that turned into `any` fails here.

type Equal<A, B> = (<T>() => T extends A ? 1 : 2) extends <T>() => T extends B ? 1 : 2
    ? true
    : false;
function exactly<Expected>() {
    // A second argument, which nothing can give, is asked for when the types differ.
    type Differ<Actual> = Equal<Actual, Expected> extends true ? [] : [never];
    return <Actual>(value: Actual, ..._differ: Differ<Actual>) => value;
}

const plugins = tevara.plugins;

function report(error: unknown): void {
    const failure = error as Tevara.PluginError;
    console.error(failure.message, failure.code, failure.nativeMessage);
}

// --- tevara.js -------------------------------------------------------------------------------

document.addEventListener('deviceready', (event) => {
    exactly<CustomEvent<null>>()(event);
    void main().catch(report);
});
document.addEventListener('pause', () => console.log('paused'));
document.addEventListener('resume', (event) => exactly<null>()(event.detail));

function bridge(): void {
    const exec = tevara.require('tevara/exec');
    exec(
        (width: number, height: number) => console.log(width * height),
        (message: string) => console.error(message.toUpperCase()),
        'Echo',
        'size',
        [new Uint8Array([1, 2, 3]), 'text', 42]
    );
    exec(null, null, 'Echo', 'ping');
    exec((answer) => exactly<unknown>()(answer), undefined, 'Echo', 'echo', null);
    exactly<string>()(exec.nativeFetchMessages());

    const base64 = tevara.require('tevara/base64');
    const text = base64.fromArrayBuffer(new TextEncoder().encode('hello'));
    exactly<ArrayBuffer>()(base64.toArrayBuffer(text));
    const value: unknown = text;
    if (base64.isBinary(value)) {
        exactly<ArrayBuffer | ArrayBufferView>()(value);
    }

    const makeError = tevara.require('tevara/error');
    const error = makeError('Echo', 'echo', { code: 3 }, (code) => 'code ' + code);
    exactly<number | null>()(error.code);

    tevara.define('sample/counter', (require, exports, module) => {
        const call = require('tevara/call');
        exports.count = () => call<number>('Counter', 'count');
        exactly<string>()(module.id);
    });

    exactly<1>()(tevara.callbackStatus.OK);
    tevara.fireDocumentEvent('sample', { answer: 42 });
    tevara.fireDocumentEvent('pause', null, true);
    tevara.fireWindowEvent('sample');
    const release = tevara.holdDeviceReady('the sample');
    release();
}

async function bridgeCalls(): Promise<void> {
    const call = tevara.require('tevara/call');
    exactly<string[]>()(await call<string[]>('Echo', 'list', ['a']));
    exactly<unknown>()(await call('Echo', 'echo'));
}

// --- window globals and events ----------------------------------------------------------------

function globals(): void {
    exactly<string | null>()(device.platform);
    exactly<boolean>()(window.device.available);
    device.getInfo(
        (info) => exactly<string>()(info.uuid),
        (error) => exactly<number | null>()(error.code)
    );
    exactly<Tevara.Device.Module>()(tevara.require('tevara-plugin-device/device'));

    const type = navigator.connection.type;
    exactly<Tevara.NetworkInformation.ConnectionType>()(type);
    if (type === Connection.NONE || type === window.Connection.WIFI) {
        console.log('no network, or Wi-Fi');
    }
    navigator.connection.addEventListener('change', () => console.log(navigator.connection.type));
    document.addEventListener('offline', () => console.log('offline'));
    document.addEventListener('online', () => console.log('online'));
    const network = tevara.require('tevara-plugin-network-information/network');
    exactly<Tevara.NetworkInformation.ConnectionTypes>()(
        tevara.require('tevara-plugin-network-information/Connection')
    );
    network.takeType('wifi');

    window.addEventListener('native.keyboardshow', (event) => {
        exactly<number>()(event.keyboardHeight);
        exactly<number>()(event.detail.keyboardHeight);
    });
    window.addEventListener('native.hidekeyboard', () => console.log('keyboard gone'));
    window.addEventListener('statusbarchange', (event) => exactly<boolean>()(event.visible));
    window.addEventListener('statusTap', () => window.scrollTo(0, 0));
}

// --- the plugins --------------------------------------------------------------------------------

async function http(): Promise<void> {
    const http = plugins.http;
    exactly<Tevara.Http.Module>()(tevara.require('tevara-plugin-advanced-http/http'));
    const page = await http.get('https://example.org/', { headers: { Accept: 'text/html' } });
    exactly<string>()(page.data);
    const json = await http.get('https://example.org/a.json', { responseType: 'json' });
    exactly<unknown>()(json.data);
    const bytes = http.sendRequest('https://example.org/b', {
        method: 'POST',
        serializer: 'raw',
        data: new Uint8Array([1, 2]),
        responseType: 'arraybuffer',
        timeout: 5,
    });
    exactly<string>()(bytes.id);
    exactly<ArrayBuffer>()((await bytes).data);
    exactly<boolean>()((await bytes.abort()).aborted);

    const form = new FormData();
    form.append('name', 'value');
    await http.post('https://example.org/form', form, { serializer: 'multipart' });
    await http.put('https://example.org/t', { text: 'plain' }, { serializer: 'utf8' });
    await http.patch('https://example.org/j', [1, 2], { serializer: 'json', responseType: 'blob' });
    await http.post('https://example.org/f', { a: '1' });
    await http.delete('https://example.org/x');
    await http.options('https://example.org/x');
    const head = await http.head('https://example.org/x');
    exactly<Record<string, string>>()(head.headers);
    await http.uploadFile('https://example.org/u', ['file:///tmp/a'], ['a']);
    const download = await http.downloadFile('https://example.org/d', 'file:///tmp/d');
    exactly<Tevara.FileEntry | null>()(download.file);
    const viaSend = await http.sendRequest('https://example.org/d', {
        method: 'download',
        filePath: 'file:///tmp/d',
    });
    exactly<Tevara.FileEntry | null>()(viaSend.file);
    await http.setServerTrustMode('pinned');
    await http.setClientAuthMode('buffer', { rawPkcs: new ArrayBuffer(8), pkcsPassword: 'pw' });
    await http.abort('request-1');
}

async function files(): Promise<void> {
    const file = plugins.file;
    const fs = await file.requestFileSystem(file.LocalFileSystem.PERSISTENT);
    const entry = await file.getFile(fs.root, 'notes.txt', { create: true });
    exactly<string>()(file.toURL(entry));
    exactly<number>()(await file.write(entry, 'hello'));
    await file.write(entry, new Blob(['more']), 5);
    exactly<string>()(await file.readAsText(entry));
    exactly<ArrayBuffer>()(await file.readAsArrayBuffer(entry, 0, 2));
    await file.readAsDataURL(entry);
    await file.readAsBinaryString(entry);
    const folder = await file.getDirectory(fs.root, 'saved', { create: true, exclusive: false });
    const copy = await file.copyTo(entry, folder, 'copy.txt');
    await file.moveTo(copy, folder);
    for (const found of await file.readEntries(folder)) {
        exactly<boolean>()(found.isDirectory);
    }
    const metadata = await file.getMetadata(entry);
    exactly<number>()(metadata.lastModifiedDate);
    await file.setMetadata(entry, { 'com.apple.MobileBackup': 1 });
    await file.getParent(entry);
    await file.truncate(entry, 2);
    await file.remove(entry);
    await file.removeRecursively(folder);
    const paths = await file.requestAllPaths();
    await file.resolve(paths.documentsDirectory);
    await file.requestAllFileSystems();
    exactly<number>()(await file.getFreeDiskSpace());
    try {
        await file.getFile('tevfile://localhost/persistent/missing', 'x');
    } catch (error) {
        if ((error as Tevara.PluginError).code === file.FileError.NOT_FOUND_ERR) {
            console.log('not there');
        }
    }

    const transfers = plugins.fileTransfer;
    const upload = transfers.upload(entry, 'https://example.org/up', {
        fileKey: 'photo',
        params: { album: 'holidays' },
        headers: { 'X-Count': 2, 'X-Tags': ['a', 'b'] },
        onProgress: (progress) => exactly<number>()(progress.loaded),
    });
    exactly<number>()((await upload).responseCode);
    const target = 'tevfile://localhost/persistent/a.png';
    const download = transfers.download('https://example.org/a.png', target);
    download.abort();
    if (download.id !== undefined) {
        transfers.abort(download.id);
    }
    exactly<4>()(transfers.FileTransferError.ABORT_ERR);
}

async function media(): Promise<void> {
    const camera = plugins.camera;
    const picture = await camera.getPicture({
        quality: 80,
        destinationType: camera.DestinationType.DATA_URL,
        sourceType: camera.PictureSourceType.PHOTOLIBRARY,
        encodingType: camera.EncodingType.PNG,
        mediaType: camera.MediaType.PICTURE,
        cameraDirection: camera.Direction.FRONT,
        targetWidth: 640,
        targetHeight: 480,
        popoverOptions: { arrowDir: camera.PopoverArrowDirection.ARROW_ANY },
    });
    exactly<string>()(picture);
    await camera.cleanup();

    const picked = await plugins.filePicker.pickFile(['com.adobe.pdf', 'image/png']);
    await plugins.file.resolve('file://' + picked);
    exactly<boolean>()(await plugins.filePicker.isAvailable());
    await plugins.fileOpener2.open(picked, 'application/pdf', { showPreview: false });
}

async function system(): Promise<void> {
    exactly<boolean>()(await plugins.appAvailability.check('mailto:'));
    exactly<number>()(await plugins.badge.set('5'));
    await plugins.badge.get();
    await plugins.badge.clear();
    await plugins.badge.hasPermission();
    await plugins.badge.requestPermission();
    await plugins.badge.configure({ autoClear: true });
    exactly<unknown>()(await plugins.badge.configuration());
    await plugins.callNumber.call('+1 555 0100');
    exactly<boolean>()(await plugins.callNumber.isCallSupported());
    const mail = await plugins.emailComposer.isAvailable();
    if (mail.canSendMail) {
        await plugins.emailComposer.open({ to: ['a@example.org'], subject: 'Hi', isHtml: false });
    }
    await plugins.market.open('org.gnome.Maps');
    await plugins.vibration.vibrate();

    const keyboard = plugins.Keyboard;
    exactly<boolean>()(keyboard.isVisible);
    await keyboard.hideFormAccessoryBar(true);
    await keyboard.disableScroll(false);
    await keyboard.close();
    await keyboard.show();

    const bar = plugins.StatusBar;
    exactly<boolean>()(bar.isVisible);
    await bar.overlaysWebView(false);
    await bar.styleLightContent();
    await bar.styleDefault();
    await bar.styleBlackOpaque();
    await bar.styleBlackTranslucent();
    await bar.backgroundColorByName('darkGray');
    await bar.backgroundColorByHexString('#336699');
    await bar.hide();
    await bar.show();
    exactly<Tevara.StatusBar.StatusBar>()(
        tevara.require('tevara-plugin-statusbar/statusbar').StatusBar
    );

    const toast = await plugins.Toast.show({
        message: 'Saved',
        position: 'bottom',
        duration: 'short',
        data: { id: 7 },
        styling: { textColor: '#FFFFFF', opacity: 0.8 },
    });
    if (toast.event !== 'replaced') {
        exactly<{ id: number } | undefined>()(toast.data);
    }
    await plugins.Toast.hide();

    const sheet = plugins.safariViewController;
    if (await sheet.isAvailable()) {
        await sheet.show({ url: 'https://example.org/', barColor: '#000000' }, (event) => {
            exactly<Tevara.SafariViewController.SheetEvent>()(event);
        });
        await sheet.hide();
    }
}

async function accounts(): Promise<void> {
    const google = plugins.googleplus;
    await google.isAvailable();
    const account = await google.trySilentLogin().catch(() =>
        google.login({ scopes: 'profile email', offline: true, webClientId: 'id' })
    );
    exactly<string | null>()(account.displayName);
    exactly<string>()(await google.logout());
    await google.disconnect();

    const apple = await plugins.signInWithApple.signin({ requestedScopes: [0, 1] });
    exactly<string>()(apple.identityToken);

    const push = plugins.OneSignal;
    push.setNotificationWillShowInForegroundHandler((notification, complete) => {
        void complete(notification.title !== null);
    });
    push.setNotificationOpenedHandler((opened) => console.log(opened.notification.launchURL));
    push.addPermissionObserver((changes) => exactly<boolean>()(changes.to.hasPrompted));
    push.addSubscriptionObserver((changes) => console.log(changes.to.pushToken));
    push.addEmailSubscriptionObserver((changes) => console.log(changes.to.isEmailSubscribed));
    push.addSMSSubscriptionObserver((changes) => console.log(changes.from.smsNumber));
    push.setInAppMessageClickHandler((action) => console.log(action.clickUrl));
    push.setInAppMessageLifecycleHandlers({ onDidDisplay: (message) => console.log(message) });
    await push.init('app-id');
    const state = await push.getDeviceState();
    exactly<string | null>()(state.userId);
    await push.completeNotification('n-1', true);
    exactly<boolean>()(await push.userProvidedPrivacyConsent());
    await push.requiresUserPrivacyConsent();
    await push.isLocationShared();
    await push.getTriggerValueForKey('level');
    exactly<boolean>()(await push.promptForPushNotificationsWithUserResponse(true));
    await push.registerForProvisionalAuthorization();
    await push.setLanguage('de');
    await push.getTags();
    await push.postNotification({ contents: { en: 'Hello' } });
    await push.setEmail('a@example.org', 'hash');
    await push.setUnauthenticatedEmail('a@example.org');
    await push.logoutEmail();
    await push.setSMSNumber('+15550100');
    await push.setUnauthenticatedSMSNumber('+15550100');
    await push.logoutSMSNumber();
    await push.setExternalUserId('user-1');
    await push.removeExternalUserId();
    await push.enterLiveActivity('activity', 'token');
    await push.exitLiveActivity('activity');
    await push.sendOutcome('bought');
    exactly<Tevara.OneSignal.OutcomeEvent | null>()(await push.sendUniqueOutcome('first'));
    await push.sendOutcomeWithValue('spent', 9.5);
    push.setProvidesNotificationSettingsView(false);
    push.setLogLevel(6, 0);
    push.sendTags({ level: 3, name: 'x' });
    push.sendTag('level', 4);
    push.deleteTags(['level']);
    push.deleteTag('name');
    push.disablePush(false);
    push.setRequiresUserPrivacyConsent(true);
    push.provideUserConsent(true);
    push.setLaunchURLsInApp(true);
    push.addTriggers({ level: 3 });
    push.addTrigger('level', 4);
    push.removeTriggersForKeys(['level']);
    push.removeTriggerForKey('level');
    push.pauseInAppMessages(true);
    push.promptLocation();
    push.setLocationShared(false);
    push.clearOneSignalNotifications();
    push.unsubscribeWhenNotificationsAreDisabled(true);
    push.removeNotification(1);
    push.removeGroupedNotifications('group');
}

async function main(): Promise<void> {
    bridge();
    globals();
    await bridgeCalls();
    await Promise.all([http(), files(), media(), system(), accounts()]);
}
