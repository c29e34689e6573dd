// The bridge benchmark's workloads, shared word for word by the app package and the baseline
// page. Each page supplies call(value, answer), which sends `value` to an echo on the native side
// and hands the echoed value to answer(), and report(line), which gets a line to the driver.
// Lines: "roundtrip <ms per call>", "burst <calls per second>", "big <ms>", "FAIL <why>", "DONE".
(function () {
    'use strict';

    const ROUND_TRIPS = 500; // per block
    const BURST_CALLS = 10000;
    const BIG_LENGTH = 4 * 1024 * 1024;
    // Each figure is the median of its repeats, so a moment of load on the machine does not
    // decide it.
    const REPEATS = 5;

    async function medianOf(repeats, measure) {
        const values = [];
        for (let i = 0; i < repeats; i++) values.push(await measure());
        values.sort((a, b) => a - b);
        return values[Math.floor(values.length / 2)];
    }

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

    async function big(call) {
        const text = 'tevara-bridge-'.repeat(BIG_LENGTH / 14 + 1).slice(0, BIG_LENGTH);
        const started = performance.now();
        const answer = await echo(call, text);
        const elapsed = performance.now() - started;
        if (answer !== text) throw new Error('the 4 MiB answer differs');
        return elapsed;
    }

    // Nothing is timed before the start-up work of either program (first paint, a launch
    // screen fading out) is over.
    function settle() {
        return new Promise((resolve) => {
            const wait = () => setTimeout(resolve, 1000);
            if (document.readyState === 'complete') wait();
            else window.addEventListener('load', wait, { once: true });
        });
    }

    async function run(call, report) {
        try {
            await settle();
            await roundTrips(call, 100); // warm-up
            report('roundtrip ' + (await medianOf(REPEATS, () => roundTrips(call, ROUND_TRIPS))));
            await burst(call, 1000);
            report('burst ' + (await medianOf(REPEATS, () => burst(call, BURST_CALLS))));
            report('big ' + (await medianOf(REPEATS, () => big(call))));
        } catch (error) {
            report('FAIL ' + (error && error.message ? error.message : error));
        }
        report('DONE');
    }

    window.bridgeWorkloads = { run };
})();
