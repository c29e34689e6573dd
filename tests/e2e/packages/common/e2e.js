// Page side of the end-to-end tests: checks report to the host's log through the Console
// plugin as "E2E PASS <name>" or "E2E FAIL <name>: <detail>", and "E2E DONE" at the end.
(function () {
    'use strict';

    function log(line) {
        tevara.require('tevara/exec')(null, null, 'Console', 'logLevel', ['LOG', 'E2E ' + line]);
    }

    function call(service, action, args) {
        return new Promise((resolve, reject) =>
            tevara.require('tevara/exec')(resolve, reject, service, action, args || []));
    }

    function check(name, ok, detail) {
        log((ok ? 'PASS ' : 'FAIL ') + name + (ok || detail === undefined ? '' : ': ' + detail));
    }

    // Runs the named async checks in order once the bridge is ready, then reports DONE.
    function run(checks) {
        document.addEventListener('deviceready', async () => {
            for (const [name, body] of Object.entries(checks)) {
                try {
                    const failure = await body();
                    check(name, !failure, failure);
                } catch (error) {
                    check(name, false, String(error && error.message ? error.message : error));
                }
            }
            log('DONE');
        });
    }

    window.e2e = { log, call, check, run };
})();
