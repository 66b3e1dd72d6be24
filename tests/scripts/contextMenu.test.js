// The page's menu entries of contextMenu.js and the native calls that mirror them.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const {createPage} = require('./harness');

function page() {
  return createPage({scripts: ['contextMenu.js']});
}

// The native calls of one rebuild: clear, then every entry in order.
function rebuildCalls(entries) {
  return [['clearMenuItems']].concat(entries.map(([title, id, disabled]) =>
    ['addMenuItem', title, 'wispletsMenu.action(' + id + ')', disabled]));
}

test('entries are numbered from 101 and numbers are never reused', () => {
  const {gate, run} = page();
  assert.equal(run('wispletsMenu.add("First", "http://a/").id'), 101);
  assert.deepEqual(gate.calls, rebuildCalls([['First', 101, 0]]));
  run('wispletsMenu.remove(101)');
  assert.equal(run('wispletsMenu.add("Second", "http://b/").id'), 102);
  assert.equal(run('wispletsMenu.add("Third", "http://c/").id'), 103);
});

test('the disabled flag is stored as 1 or 0', () => {
  const cases = [['"yes"', 1], ['true', 1], ['1', 1], ['undefined', 0], ['0', 0], ['""', 0],
    ['null', 0], ['false', 0]];
  for (const [disabled, expected] of cases) {
    const {gate, run} = page();
    run('wispletsMenu.add("t", "a", ' + disabled + ')');
    assert.deepEqual(gate.callsOf('addMenuItem'), [['addMenuItem', 't',
      'wispletsMenu.action(101)', expected]], disabled);
  }
  const {gate, run} = page();
  run('wispletsMenu.add("t", "a")');
  assert.equal(gate.callsOf('addMenuItem')[0][3], 0, 'without the argument');
});

test('every change rebuilds the native list with the remaining entries in order', () => {
  const {gate, run} = page();
  run('var one = wispletsMenu.add("One", "x", 0);' +
    ' var sep = wispletsMenu.add("-", "", 0);' +
    ' var two = wispletsMenu.add("Two", "x", 0);');
  gate.calls = [];
  run('sep.remove()');
  assert.deepEqual(gate.calls, rebuildCalls([['One', 101, 0], ['Two', 103, 0]]));
  gate.calls = [];
  run('two.modify("y")');
  assert.deepEqual(gate.calls, rebuildCalls([['One', 101, 0], ['Two', 103, 0]]));
  assert.equal(run('wispletsMenu.items[1].action'), 'y');
  gate.calls = [];
  run('wispletsMenu.clear()');
  assert.deepEqual(gate.calls, [['clearMenuItems']]);
  assert.equal(run('wispletsMenu.items.length'), 0);
});

test('numbers that are not in the list change nothing and make no native call', () => {
  const {gate, run} = page();
  run('var h = wispletsMenu.add("One", "x", 0); h.remove();');
  gate.calls = [];
  run('h.modify("y"); h.remove(); wispletsMenu.modify(555, "z"); wispletsMenu.remove(555);' +
    ' wispletsMenu.action(101);');
  assert.deepEqual(gate.calls, []);
  assert.equal(run('wispletsMenu.getIndexById(101)'), -1);
});

test('numbers are compared loosely', () => {
  const {run} = page();
  run('wispletsMenu.add("One", "x", 0)');
  assert.equal(run('wispletsMenu.getIndexById("101")'), 0);
  assert.equal(run('wispletsMenu.getIndexById(101)'), 0);
});

test('a text action replaces the location, other actions go to eval', () => {
  const {document, run} = page();
  run('var counter = 0;');
  run('wispletsMenu.add("Go", "javascript:counter += 1", 0);' +
    ' wispletsMenu.add("Value", 42, 0);');
  run('wispletsMenu.action(101)');
  assert.deepEqual(document.location.replaced, ['javascript:counter += 1']);
  run('wispletsMenu.action("102")');
  assert.deepEqual(document.location.replaced, ['javascript:counter += 1']);
});

test('the statement the window runs for a chosen entry reaches the entry', () => {
  const {document, gate, run} = page();
  run('wispletsMenu.add("Open", "http://example.com/page", 0)');
  const statement = gate.callsOf('addMenuItem')[0][2];
  run(statement);
  assert.deepEqual(document.location.replaced, ['http://example.com/page']);
});
