// The preference store of prefs.js against a page interface that keeps the stored text.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const {createPage} = require('./harness');

function page() {
  return createPage({scripts: ['json2.js', 'prefs.js']});
}

test('setValue writes the whole collection as one JSON text', () => {
  const cases = [
    ['"k"', '"v"', '{"k":"v"}'],
    ['"k"', '15', '{"k":15}'],
    ['"k"', 'false', '{"k":false}'],
    ['"k"', 'null', '{"k":null}'],
    ['"list"', '[1, "two", {three: 3}]', '{"list":[1,"two",{"three":3}]}'],
    ['"fn"', 'function () {}', '{}'],
    ['"when"', 'new Date(Date.UTC(2010, 5, 7, 8, 9, 10))', '{"when":"2010-06-07T08:09:10Z"}'],
    ['"quote\\"d"', '"line\\nbreak"', '{"quote\\"d":"line\\nbreak"}'],
  ];
  for (const [key, value, stored] of cases) {
    const {gate, run} = page();
    run('wispletsPrefs.setValue(0, ' + key + ', ' + value + ')');
    assert.equal(gate.stored, stored, key + ' = ' + value);
  }
});

test('values read back as they were stored', () => {
  const {run} = page();
  const values = ['"text"', '0', '-2.5', 'true', 'false', '[1, [2]]', '{a: {b: "c"}}', '""'];
  for (const value of values) {
    run('wispletsPrefs.setValue(0, "k", ' + value + ')');
    assert.equal(run('wispletsJSON.stringify(wispletsPrefs.getValue(0, "k"))'),
      run('wispletsJSON.stringify(' + value + ')'), value);
  }
});

test('absent keys, null values and an empty store read as null', () => {
  const {gate, run} = page();
  assert.equal(run('wispletsPrefs.getValue(0, "k")'), null);
  run('wispletsPrefs.setValue(0, "n", null)');
  assert.equal(run('wispletsPrefs.getValue(0, "n")'), null);
  assert.equal(run('wispletsPrefs.getValue(0, "missing")'), null);
  // Names of members every object inherits are not stored preferences.
  assert.equal(run('wispletsPrefs.getValue(0, "toString")'), null);
  assert.equal(run('wispletsPrefs.getValue(0, "constructor")'), null);
  gate.stored = '';
  assert.equal(run('wispletsJSON.stringify(wispletsPrefs.get(0))'), '{}');
});

test('each write keeps the other members', () => {
  const {gate, run} = page();
  run('wispletsPrefs.setValue(0, "a", 1); wispletsPrefs.setValue(0, "b", 2);' +
    ' wispletsPrefs.setValue(0, "a", 3);');
  assert.equal(gate.stored, '{"a":3,"b":2}');
});

test('the session flag is passed through unchanged', () => {
  const {gate, run} = page();
  run('wispletsPrefs.setValue(1, "k", "v")');
  assert.deepEqual(gate.calls, [['getValue', 1], ['setValue', 1, '{"k":"v"}']]);
  gate.calls = [];
  run('wispletsPrefs.getValue(1, "k")');
  assert.deepEqual(gate.calls, [['getValue', 1]]);
});

test('a stored text that is not JSON makes every operation throw parseJSON', () => {
  const {gate, run} = page();
  gate.stored = '{not json';
  for (const statement of ['wispletsPrefs.get(0)', 'wispletsPrefs.getValue(0, "k")',
    'wispletsPrefs.setValue(0, "k", 1)']) {
    assert.equal(run('(function () { try { ' + statement + '; return "no error"; }' +
      ' catch (e) { return e.name + ": " + e.message; } }())'), 'SyntaxError: parseJSON',
    statement);
  }
  assert.equal(gate.stored, '{not json', 'nothing was written over the stored text');
});
