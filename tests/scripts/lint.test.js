// The ES3 lint settings reject what old script engines cannot run, and accept the idioms
// the page scripts rely on.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const {test} = require('node:test');

const root = path.join(__dirname, '..', '..');
const {ESLint} = require(path.join(root, 'tools', 'lint', 'node_modules', 'eslint'));

async function problems(source) {
  const eslint = new ESLint({
    cwd: root,
    overrideConfigFile: path.join(root, 'tools', 'lint', 'eslint.config.js'),
  });
  const [result] = await eslint.lintText(source,
    {filePath: path.join(root, 'src', 'scripts', 'sample.js')});
  return result.messages.map((m) => m.ruleId || 'parse');
}

test('later syntax and library calls are rejected', async () => {
  const rejected = [
    'let a = 1;',
    'const a = 1;',
    'var f = () => 1;',
    'var o = {get a() { return 1; }};',
    'var o = {a: 1,};',
    'var a = [1, 2,];',
    'var o = {}; o.default = 1;',
    'var o = {class: 1};',
    'var s = `text`;',
    'var n = [1].forEach;',
    'var k = Object.keys({});',
    'var t = JSON.stringify(1);',
    'var d = Date.now();',
    'var b = function () {}.bind(null);',
    'var u = undefinedName;',
    'function f() { var unused = 1; }',
  ];
  for (const source of rejected) {
    assert.notDeepEqual(await problems(source), [], source);
  }
});

test('the idioms of the page scripts pass', async () => {
  const accepted = [
    'var o = {"default": 1, "class": 2}; var d = o["default"];',
    'var s = new function () { this.a = 1; };',
    'var i = "abc".indexOf("b");',
    'var x = document.body.style.filter;',
    'var e = eval("1");',
    'var t; try { t = window.external.version; } catch (e) { t = undefined; }',
  ];
  for (const source of accepted) {
    assert.deepEqual(await problems(source), [], source);
  }
});
