// The Document and E-mail cards: pick a document (the app keeps a copy), open the copy in its
// default application or choose one, and compose a mail with a note and the copy attached.
(function () {
    'use strict';

    const byId = (id) => document.getElementById(id);
    const report = (line) => window.showcase.report(line);
    let picked = null;

    function say(id, text, isError) {
        const message = byId(id);
        message.textContent = text;
        message.classList.toggle('is-error', Boolean(isError));
    }

    function setState(id, state, label) {
        const badge = byId(id);
        badge.dataset.state = state;
        badge.textContent = label;
    }

    function onAction(element, messageId, work) {
        element.addEventListener(element.tagName === 'FORM' ? 'submit' : 'click', (event) => {
            event.preventDefault();
            work().catch((error) => {
                say(messageId, error.message, true);
                report(error.message);
            });
        });
    }

    const nameOf = (path) => path.slice(path.lastIndexOf('/') + 1);

    function startDocument(filePicker, fileOpener2) {
        onAction(byId('document-pick'), 'document-message', async () => {
            try {
                picked = await filePicker.pickFile(null);
            } catch (error) {
                if (error.nativeMessage !== 'canceled') throw error;
                say('document-message', 'No document picked.');
                return;
            }
            setState('document-state', 'ready', nameOf(picked));
            say('document-message', 'The app keeps a copy at ' + picked);
            report('Picked ' + picked);
            for (const id of ['document-open', 'document-open-with', 'mail-attach-document'])
                byId(id).disabled = false;
        });
        onAction(byId('document-open'), 'document-message', async () => {
            await fileOpener2.open(picked, '');
            say('document-message', 'Opened ' + nameOf(picked) + ' in its application.');
        });
        onAction(byId('document-open-with'), 'document-message', async () => {
            await fileOpener2.open(picked, '', { showPreview: false });
            say('document-message', 'Choose an application for ' + nameOf(picked) + '.');
        });
    }

    function startMail(emailComposer) {
        emailComposer.isAvailable().then(({ canSendMail }) => {
            setState('mail-state', canSendMail ? 'ready' : 'missing',
                canSendMail ? 'Can send' : 'No mail program');
            report('Mail can be sent: ' + canSendMail);
        });
        onAction(byId('mail-form'), 'mail-message', async () => {
            const note = 'Written by the Tevara showcase at ' + new Date().toISOString() + '\n';
            const attachments = ['base64:note.txt//' + btoa(note)];
            if (picked && byId('mail-attach-document').checked) attachments.push('file://' + picked);
            await emailComposer.open({
                to: [byId('mail-to').value],
                subject: byId('mail-subject').value,
                body: 'Hello,\n\nthe attachments come from the app.\n',
                attachments,
            });
            say('mail-message', 'The mail program has the draft with ' + attachments.length +
                (attachments.length === 1 ? ' attachment.' : ' attachments.'));
        });
    }

    document.addEventListener('deviceready', () => {
        const plugins = tevara.plugins;
        startDocument(plugins.filePicker, plugins.fileOpener2);
        startMail(plugins.emailComposer);
    });
})();
