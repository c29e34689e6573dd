// The bridge benchmark's workloads, shared word for word by the app package and the baseline
// page. Each page supplies call(value, answer), which sends `value` to an echo on the native side
// and hands the echoed value to answer(), and report(line), which gets a line to the driver.
// Lines: "roundtrip <ms per call>", "burst <calls per second>", "big <ms>", "FAIL <why>", "DONE".
(function () {
    'use strict';

    const ROUND_TRIPS = 1000;
    const BURST_CALLS = 10000;
    const BIG_LENGTH = 4 * 1024 * 1024;
    const BIG_REPEATS = 5;

    function echo(call, value) {
        return new Promise((resolve) => call(value, resolve));
    }

    async function roundTrips(call, count) {
        const started = performance.now();
        for (let i = 0; i < count; i++) {
            if ((await echo(call, i)) !== i) throw new Error('round trip ' + i + ' got another answer');
        }
        return (performance.now() - started) / count;
    }

    // Every call is sent before the first answer can arrive; answers must come in order.
    function burst(call, count) {
        return new Promise((resolve, reject) => {
            let answered = 0;
            const started = performance.now();
            for (let i = 0; i < count; i++) {
                call(i, (value) => {
                    if (value !== answered) reject(new Error('burst answer ' + answered + ' was ' + value));
                    if (++answered === count) resolve(count / ((performance.now() - started) / 1000));
                });
            }
        });
    }

    async function big(call, repeats) {
        const text = 'tevara-bridge-'.repeat(BIG_LENGTH / 14 + 1).slice(0, BIG_LENGTH);
        const times = [];
        for (let i = 0; i < repeats; i++) {
            const started = performance.now();
            const answer = await echo(call, text);
            times.push(performance.now() - started);
            if (answer !== text) throw new Error('the 4 MiB answer differs');
        }
        times.sort((a, b) => a - b);
        return times[Math.floor(times.length / 2)];
    }

    async function run(call, report) {
        try {
            await roundTrips(call, 100); // warm-up
            report('roundtrip ' + (await roundTrips(call, ROUND_TRIPS)));
            await burst(call, 1000);
            report('burst ' + (await burst(call, BURST_CALLS)));
            report('big ' + (await big(call, BIG_REPEATS)));
        } catch (error) {
            report('FAIL ' + (error && error.message ? error.message : error));
        }
        report('DONE');
    }

    window.bridgeWorkloads = { run };
})();
