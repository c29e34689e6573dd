// The .d.ts files stay in step with the scripts: every module, plugin object and global the
// scripts make at run time has the same member names in its declaration, each a function
// exactly when it is one at run time, and no declaration says `any`.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { loadBridge } from '../js/bridge-harness.mjs';

const ts = createRequire(import.meta.url)(process.env.TEVARA_TYPESCRIPT ?? 'typescript');
const jsDir = fileURLToPath(new URL('../../js/', import.meta.url));
const declarationFiles = readdirSync(jsDir)
    .filter((name) => name.endsWith('.d.ts'))
    .map((name) => jsDir + name);
const pageModules = readdirSync(jsDir).filter(
    (name) => name.endsWith('.js') && name !== 'tevara.js'
);

const MAX_DEPTH = 4;

// --- what the scripts make ----------------------------------------------------------------

// Loads tevara.js and every page module into one stand-in page; returns it with the ids the
// page modules defined.
function loadEveryModule() {
    const page = loadBridge();
    Object.assign(page.context, { navigator: {}, EventTarget, Event });
    const ids = [];
    const define = page.context.tevara.define;
    page.context.tevara.define = (id, factory) => {
        ids.push(id);
        return define(id, factory);
    };
    for (const name of pageModules) {
        page.run(readFileSync(jsDir + name, 'utf8'));
    }
    // The built-in modules are defined before window.tevara exists.
    const builtIn = readFileSync(jsDir + 'tevara.js', 'utf8').matchAll(/define\('([^']+)'/g);
    return { page, ids: [...[...builtIn].map(([, id]) => id), ...ids] };
}

// Member names of a value: its own, and for an object those of its prototypes below
// Object.prototype (an EventTarget's methods, say).
function runtimeMemberNames(value) {
    const names = new Set(Object.getOwnPropertyNames(value));
    if (typeof value === 'function') {
        ['length', 'name', 'prototype'].forEach((name) => names.delete(name));
    } else {
        let proto = Object.getPrototypeOf(value);
        while (proto !== null && Object.getPrototypeOf(proto) !== null) {
            Object.getOwnPropertyNames(proto).forEach((name) => names.add(name));
            proto = Object.getPrototypeOf(proto);
        }
        names.delete('constructor');
    }
    return [...names].sort();
}

function describeRuntime(value, depth = 0) {
    const kind = typeof value === 'function' ? 'function'
        : value !== null && typeof value === 'object' && !Array.isArray(value) ? 'object'
        : 'value';
    const members = {};
    if (kind !== 'value' && depth < MAX_DEPTH) {
        for (const name of runtimeMemberNames(value)) {
            members[name] = describeRuntime(value[name], depth + 1);
        }
    }
    return { kind, members };
}

// --- what the declarations say ------------------------------------------------------------

const PROBE = 'probe.ts';
const probeSource = `
declare const modules: Tevara.Modules;
declare const bridge: Tevara.Bridge;
declare const globals: {
    device: typeof device;
    Connection: typeof Connection;
    connection: Navigator['connection'];
};
`;

function declarationProgram() {
    const options = { strict: true, noEmit: true, target: ts.ScriptTarget.ES2020,
        lib: ['lib.dom.d.ts', 'lib.es2020.d.ts'], types: [] };
    const host = ts.createCompilerHost(options);
    const getSourceFile = host.getSourceFile;
    host.getSourceFile = (name, version, ...rest) =>
        name === PROBE ? ts.createSourceFile(name, probeSource, version)
            : getSourceFile.call(host, name, version, ...rest);
    const program = ts.createProgram([...declarationFiles, PROBE], options, host);
    const problems = ts.getPreEmitDiagnostics(program).map((diagnostic) =>
        ts.flattenDiagnosticMessageText(diagnostic.messageText, '\n'));
    assert.deepEqual(problems, [], 'the declarations do not compile');
    return program;
}

function describeDeclared(checker, type, depth = 0) {
    const isObject = (type.flags & ts.TypeFlags.Object) !== 0 ||
        (type.flags & ts.TypeFlags.Intersection) !== 0;
    const kind = type.getCallSignatures().length > 0 ? 'function' : isObject ? 'object' : 'value';
    const members = {};
    if (kind !== 'value' && depth < MAX_DEPTH) {
        for (const symbol of checker.getPropertiesOfType(type)) {
            const memberType = checker.getTypeOfSymbol(symbol);
            members[symbol.name] = describeDeclared(checker, memberType, depth + 1);
        }
    }
    return { kind, members: Object.fromEntries(Object.entries(members).sort()) };
}

function declared() {
    const program = declarationProgram();
    const checker = program.getTypeChecker();
    const probe = program.getSourceFile(PROBE);
    const typeOf = (name) => {
        const declarations = probe.statements.map((s) => s.declarationList.declarations[0]);
        const declaration = declarations.find((d) => d.name.text === name);
        return checker.getTypeAtLocation(declaration.name);
    };
    return {
        modules: describeDeclared(checker, typeOf('modules'), -1),
        bridge: describeDeclared(checker, typeOf('bridge')),
        globals: describeDeclared(checker, typeOf('globals'), -1),
    };
}

// --- the comparison -----------------------------------------------------------------------

// Every place where the two descriptions differ, as "path: what".
function differences(path, runtime, types) {
    if (runtime.kind !== types.kind) {
        return [`${path}: a ${runtime.kind} at run time, declared as a ${types.kind}`];
    }
    const found = [];
    for (const name of new Set([...Object.keys(runtime.members), ...Object.keys(types.members)])) {
        const where = path === 'tevara.require' ? `${path}('${name}')` : `${path}.${name}`;
        if (!(name in types.members)) found.push(`${where}: not declared`);
        else if (!(name in runtime.members)) found.push(`${where}: declared, missing at run time`);
        else found.push(...differences(where, runtime.members[name], types.members[name]));
    }
    return found;
}

test('modules, plugins and globals have the members their declarations name', () => {
    const { page, ids } = loadEveryModule();
    const context = page.context;
    const types = declared();
    const modules = Object.fromEntries(ids.map((id) => [id, context.tevara.require(id)]));
    const found = [
        ...differences('tevara.require', describeRuntime(modules, -1), types.modules),
        ...differences('tevara', describeRuntime(context.tevara), types.bridge),
        ...differences('window', describeRuntime({
            device: context.device,
            Connection: context.Connection,
            connection: context.navigator.connection,
        }, -1), types.globals),
    ];
    assert.deepEqual(found, []);
    assert.ok(ids.length > pageModules.length, 'the page modules defined no modules');
});

test('every script has its declaration file beside it', () => {
    const scripts = readdirSync(jsDir).filter((name) => name.endsWith('.js'));
    const withoutTypes = scripts.filter(
        (name) => !declarationFiles.includes(jsDir + name.replace(/\.js$/, '.d.ts'))
    );
    assert.deepEqual(withoutTypes, []);
});

test('no declaration says any', () => {
    const found = [];
    for (const file of declarationFiles) {
        const scanner = ts.createScanner(ts.ScriptTarget.ES2020, true, ts.LanguageVariant.Standard,
            readFileSync(file, 'utf8'));
        let token;
        while ((token = scanner.scan()) !== ts.SyntaxKind.EndOfFileToken) {
            if (token === ts.SyntaxKind.AnyKeyword) found.push(`${file}: ${scanner.getTokenPos()}`);
        }
    }
    assert.deepEqual(found, []);
});
