// The JSON writer and reader of json2.js. The writer's output is the stored preference
// format, so its texts are compared exactly.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const {createPage} = require('./harness');

function page() {
  return createPage({scripts: ['json2.js']});
}

test('stringify writes each kind of value exactly', () => {
  const {run} = page();
  // Each value is written as script source, so that it is made inside the page.
  const cases = [
    ['"plain"', '"plain"'],
    ['""', '""'],
    ['"say \\"hi\\""', '"say \\"hi\\""'],
    ['"back\\\\slash"', '"back\\\\slash"'],
    ['"tab\\there"', '"tab\\there"'],
    ['"\\b\\f\\n\\r"', '"\\b\\f\\n\\r"'],
    ['"\\u0001\\u001f"', '"\\u0001\\u001f"'],
    ['"del\\u007f"', '"del\\u007f"'],
    ['"c1 \\u0080 \\u009f"', '"c1 \\u0080 \\u009f"'],
    ['"latin \\u00a0\\u00e9 and \\u20ac"', '"latin \u00a0\u00e9 and \u20ac"'],
    ['"slash / stays"', '"slash / stays"'],
    ['"nul \\u0000 inside"', '"nul \\u0000 inside"'],
    ['"separators \\u2028\\u2029"', '"separators \\u2028\\u2029"'],
    ['0', '0'],
    ['-12.5', '-12.5'],
    ['1e21', '1e+21'],
    ['NaN', 'null'],
    ['Infinity', 'null'],
    ['-Infinity', 'null'],
    ['true', 'true'],
    ['false', 'false'],
    ['null', 'null'],
    ['[]', '[]'],
    ['{}', '{}'],
    ['{a: [1, "x", null, undefined]}', '{"a":[1,"x",null,null]}'],
    ['[function () {}, undefined]', '[null,null]'],
    ['{f: function () {}, u: undefined, n: null}', '{"n":null}'],
    ['{b: 2, a: 1}', '{"b":2,"a":1}'],
    ['{"odd \\"name\\"": 1}', '{"odd \\"name\\"":1}'],
    ['{nested: {deep: [{x: true}]}}', '{"nested":{"deep":[{"x":true}]}}'],
    ['{length: 2, 0: "a"}', '{"0":"a","length":2}'],
    ['new Date(Date.UTC(2009, 0, 2, 3, 4, 5, 678))', '"2009-01-02T03:04:05Z"'],
    ['{when: new Date(Date.UTC(1999, 11, 31, 23, 59, 9))}', '{"when":"1999-12-31T23:59:09Z"}'],
    ['{toJSON: function () { return [1, 2]; }}', '[1,2]'],
  ];
  for (const [source, expected] of cases) {
    assert.equal(run('wispletsJSON.stringify(' + source + ')'), expected, source);
  }
});

test('stringify gives undefined for values without a JSON form', () => {
  const {run} = page();
  for (const source of ['undefined', 'function () {}']) {
    assert.equal(run('typeof wispletsJSON.stringify(' + source + ')'), 'undefined', source);
  }
});

test('stringify writes inherited enumerable members', () => {
  const {run} = page();
  const text = run('(function () { function P() {} P.prototype.inherited = 1;' +
    ' var o = new P(); o.own = 2; return wispletsJSON.stringify(o); }())');
  assert.equal(text, '{"own":2,"inherited":1}');
});

test('stringify with a whitelist keeps only the listed members at every depth', () => {
  const {run} = page();
  const cases = [
    ['{a: 1, b: 2, c: 3}', '["c", "a"]', '{"c":3,"a":1}'],
    ['{a: {a: 1, b: 2}, b: 2}', '["a"]', '{"a":{"a":1}}'],
    ['[{a: 1, b: 2}]', '["b"]', '[{"b":2}]'],
    ['{a: 1}', '["missing", 7, "a"]', '{"a":1}'],
    // toJSON results are written without the whitelist.
    ['{a: {toJSON: function () { return {a: 1, b: 2}; }}}', '["a"]', '{"a":{"a":1,"b":2}}'],
    // A whitelist that is not an array is no whitelist.
    ['{a: 1, b: 2}', '"a"', '{"a":1,"b":2}'],
  ];
  for (const [value, whitelist, expected] of cases) {
    assert.equal(run('wispletsJSON.stringify(' + value + ', ' + whitelist + ')'), expected,
      value + ' with ' + whitelist);
  }
});

test('parse reads what stringify writes', () => {
  const {run} = page();
  const values = [
    '{"a":1}', '[1,"x",null,true,false]', '"tab\\there"', '-1.5e-3', '{"n":{"d":[[],{}]}}',
    '"\\u00e9\\/"', ' { "spaced" : [ 1 , 2 ] } ', '"\\u007f"',
  ];
  for (const text of values) {
    const again = run('wispletsJSON.stringify(wispletsJSON.parse(' + JSON.stringify(text) + '))');
    assert.equal(again, JSON.stringify(JSON.parse(text)).replace('\u007f', '\\u007f'), text);
  }
});

test('parse throws SyntaxError "parseJSON" on texts that are not JSON', () => {
  const {run} = page();
  const texts = [
    "{'a':1}", '{a:1}', 'alert(1)', '[1,2', '', 'undefined', 'function () {}',
    '"unterminated', '{"a":1}; x = 1', '(1)', 'new Date()', '"line\nbreak"', '0x10',
  ];
  for (const text of texts) {
    const outcome = run('(function () { try { wispletsJSON.parse(' + JSON.stringify(text) +
      '); return "no error"; } catch (e) { return e.name + ": " + e.message; } }())');
    assert.equal(outcome, 'SyntaxError: parseJSON', JSON.stringify(text));
  }
});

test('parse never runs code hidden in a text', () => {
  const {run} = page();
  run('var ran = false;');
  assert.throws(() => run('wispletsJSON.parse(\'{"a":(ran = true)}\')'));
  assert.equal(run('ran'), false);
});

test('parse with a filter walks depth first and may replace or delete members', () => {
  const {run} = page();
  const result = run('(function () { var seen = [];' +
    ' var value = wispletsJSON.parse(\'{"a":{"b":1,"c":2},"d":[3]}\', function (name, v) {' +
    '   seen.push(name); if (name === "c") { return undefined; }' +
    '   return typeof v === "number" ? v * 10 : v; });' +
    ' return seen.join(",") + " " + wispletsJSON.stringify(value); }())');
  assert.equal(result, 'b,c,a,0,d, {"a":{"b":10},"d":[30]}');
});

test('parse hands the filter the empty name and the whole value last', () => {
  const {run} = page();
  assert.equal(run('wispletsJSON.parse("[1]", function (name, v) {' +
    ' return name === "" ? "whole" : v; })'), 'whole');
});
