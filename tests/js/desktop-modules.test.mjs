import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { ERROR, OK, loadPage } from './page-modules.mjs';

const MODULES = ['filepicker.js', 'file-opener2.js', 'email-composer.js', 'sign-in-with-apple.js'];

function desktopPage() {
    const page = loadPage(MODULES);
    page.domContentLoaded();
    page.plugins = page.context.tevara.plugins;
    page.lastCall = () => page.posted.at(-1).slice(1);
    page.answerLast = (status, message, keep = 0) =>
        page.answer(page.posted.at(-1)[0], status, message, keep);
    return page;
}

// A value made in the page's realm as one of this realm, to compare with deepEqual.
const plain = (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

// What a promise came to: ['resolved', value] or ['rejected', [message, code, nativeMessage]].
async function outcome(promise) {
    return promise.then(
        (value) => ['resolved', plain(value)],
        (error) => ['rejected', [error.message, error.code, plain(error.nativeMessage)]]
    );
}

describe('document, mail and sign-in page modules', () => {
    test('each call reaches its service and action with its arguments', () => {
        const page = desktopPage();
        const { filePicker, fileOpener2, emailComposer, signInWithApple } = page.plugins;
        const rect = { x: 1, y: 2, width: 3, height: 4 };
        const calls = [
            [() => filePicker.isAvailable(), ['FilePicker', 'isAvailable', []]],
            [() => filePicker.pickFile(), ['FilePicker', 'pickFile', [null]]],
            [() => filePicker.pickFile(['public.image'], rect),
                ['FilePicker', 'pickFile', [['public.image'], rect]]],
            [() => fileOpener2.open('/a b.pdf'), ['FileOpener2', 'open', ['/a b.pdf', '']]],
            [() => fileOpener2.open('/a.pdf', 'application/pdf', { showPreview: 0 }),
                ['FileOpener2', 'open', ['/a.pdf', 'application/pdf', false]]],
            [() => fileOpener2.open('/a.pdf', '', {}), ['FileOpener2', 'open', ['/a.pdf', '']]],
            [() => emailComposer.isAvailable(), ['EmailComposer', 'isAvailable', ['mailto']]],
            [() => emailComposer.isAvailable(null), ['EmailComposer', 'isAvailable', [null]]],
            [() => emailComposer.open({ to: ['a@x'] }),
                ['EmailComposer', 'open', [{ app: 'mailto', to: ['a@x'] }]]],
            [() => signInWithApple.signin(), ['SignInWithApple', 'signin', [{}]]],
        ];
        for (const [call, expected] of calls) {
            call();
            assert.deepEqual(page.lastCall(), expected);
        }
    });

    test('answers in parts, in one part and without a message resolve as the module says', async () => {
        const page = desktopPage();
        const { filePicker, fileOpener2, emailComposer } = page.plugins;
        const available = emailComposer.isAvailable('gmail');
        page.answerLast(OK, { TEVType: 'MultiPart', messages: [true, false] });
        const picked = filePicker.pickFile('com.adobe.pdf');
        page.answerLast(OK, '/tmp/app-Inbox/a.pdf');
        const opened = fileOpener2.open('/a.pdf');
        page.answerLast(OK, '');
        const composed = emailComposer.open({});
        page.answerLast(OK);
        assert.deepEqual(
            await Promise.all([available, picked, opened, composed].map(outcome)),
            [
                ['resolved', { canSendMail: true, canOpenApp: false }],
                ['resolved', '/tmp/app-Inbox/a.pdf'],
                ['resolved', undefined],
                ['resolved', undefined],
            ]
        );
    });

    test('another mail app resolves at once, as that app answers nothing', async () => {
        const page = desktopPage();
        const opened = page.plugins.emailComposer.open({ app: 'gmail', subject: 'Hi' });
        assert.deepEqual(page.lastCall(),
            ['EmailComposer', 'open', [{ app: 'gmail', subject: 'Hi' }]]);
        assert.deepEqual(await outcome(opened), ['resolved', undefined]);
    });

    test('failures are the one plugin error with the native answer', async () => {
        const page = desktopPage();
        const { filePicker, fileOpener2, signInWithApple } = page.plugins;
        const cancelled = filePicker.pickFile();
        page.answerLast(ERROR, 'canceled');
        const missing = fileOpener2.open('/nothing.pdf');
        page.answerLast(ERROR, { status: '9', message: 'File does not exist' });
        const noService = {
            error: 'PLUGIN_ERROR', code: '', localizedDescription: '', localizedFailureReason: '',
        };
        const signin = signInWithApple.signin({ requestedScopes: [0, 1] });
        page.answerLast(ERROR, noService);
        assert.deepEqual(await Promise.all([cancelled, missing, signin].map(outcome)), [
            ['rejected', ['FilePicker.pickFile: canceled', null, 'canceled']],
            ['rejected', ['FileOpener2.open: File does not exist', null,
                { status: '9', message: 'File does not exist' }]],
            ['rejected', ['SignInWithApple.signin: ' + JSON.stringify(noService), null, noService]],
        ]);
    });
});
