// The declarations catch mistakes: tsc must reject misuse.ts with exactly the errors its
// lines are marked with. Were a declaration to turn into `any`, its line would compile and
// this test would name it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const tsc = process.env.TEVARA_TSC ?? 'tsc';
const here = (name) => fileURLToPath(new URL(name, import.meta.url));

const lines = readFileSync(here('misuse.ts'), 'utf8').split('\n');

// "line: TSnnnn  code" of an error, so a failure shows the misuse that got through.
function described(line, error) {
    return `${line}: ${error}  ${lines[line - 1].replace(/\/\/ error.*$/, '').trim()}`;
}

function expectedErrors() {
    return lines.flatMap((text, index) => {
        const marked = /\/\/ error (TS\d+)$/.exec(text);
        return marked ? [described(index + 1, marked[1])] : [];
    });
}

test('tsc rejects every misuse with its error, and nothing else', () => {
    const run = spawnSync(tsc, ['-p', here('tsconfig.misuse.json'), '--pretty', 'false'], {
        encoding: 'utf8',
    });
    assert.equal(run.error, undefined, `cannot run ${tsc}`);
    assert.notEqual(run.status, 0, 'tsc accepted the misuses');
    const found = [
        ...new Set(
            [...run.stdout.matchAll(/^\S*misuse\.ts\((\d+),\d+\): error (TS\d+):/gm)].map(
                ([, line, code]) => described(Number(line), code)
            )
        ),
    ];
    const other = run.stdout.split('\n').filter((line) => /error TS/.test(line) &&
        !/misuse\.ts\(/.test(line));
    assert.deepEqual(other, [], 'errors outside misuse.ts: the declarations themselves fail');
    const expected = expectedErrors();
    assert.ok(expected.length >= 30, 'misuse.ts lost its marked lines');
    assert.deepEqual(found, expected, run.stdout);
});
