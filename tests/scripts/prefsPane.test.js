// The preferences pane of prefsPane.js in a fake document: defaults, the rows it writes,
// placing, saving and closing.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const {FakeDocument, createPage} = require('./harness');

// A page 1000 by 600 pixels, scrolled down by 50, whose pane box measures 400 by 300.
function page() {
  const doc = new FakeDocument({
    clientWidth: 1000,
    clientHeight: 600,
    scrollTop: 50,
    frameElementFields: {prefsPane: {offsetWidth: 400, offsetHeight: 300}},
  });
  doc.documentElement.style.overflow = '';
  doc.documentElement.style.height = '';
  doc.body.style.overflow = 'auto';
  doc.body.style.height = '';
  const result = createPage({document: doc});
  result.logged = [];
  for (const level of ['debug', 'info', 'error']) {
    result.context.wispletsBug[level] = (msg) => result.logged.push([level, msg]);
  }
  result.context.wispletsBug.log = (msg) => result.logged.push(['log', msg]);
  return result;
}

// Opens the pane and lets its frame report that it has loaded.
function openPane(p) {
  p.run('SSB.prefs.pane.show(document)');
  const wrapper = p.document.body.childNodes[0];
  const frame = wrapper.childNodes[0];
  frame.fire('load');
  return {wrapper, frame, frameDoc: frame.contentWindow.document};
}

function rowsOf(frameDoc) {
  return frameDoc.written.match(/<div class="inputRow">.*<\/div>\n/g) || [];
}

test('init stores a default only for keys without a stored value', () => {
  const {gate, run} = page();
  run('SSB.prefs.setValue("kept", false);');
  run('SSB.prefs.pane.init([' +
    '{name: "kept", type: "bool", title: "Kept", defVal: true},' +
    '{name: "fresh", type: "text", title: "Fresh", defVal: 0},' +
    '{name: "none", type: "text", title: "No default"},' +
    'null,' +
    '{type: "text", title: "No name", defVal: "x"}])');
  assert.equal(gate.stored, '{"kept":false,"fresh":0}');
  assert.equal(run('SSB.prefs.pane.hasPrefs()'), true);
  run('SSB.prefs.pane.init([])');
  assert.equal(run('SSB.prefs.pane.hasPrefs()'), false);
  run('SSB.prefs.pane.init()');
  assert.equal(run('SSB.prefs.pane.hasPrefs()'), false);
});

test('the rows show stored values, else the defaults', () => {
  const cases = [
    ['{name: "b", type: "bool", title: "B", defVal: true}', null,
      '<input class="checkbox" type="checkbox" id="b" name="b" value="1" checked="checked" />'],
    ['{name: "b", type: "boolean", title: "B", defVal: true}', '{"b":false}',
      '<input class="checkbox" type="checkbox" id="b" name="b" value="1" />'],
    ['{name: "b", type: "bool", title: "B"}', '{"b":1}',
      '<input class="checkbox" type="checkbox" id="b" name="b" value="1" checked="checked" />'],
    ['{name: "b", type: "bool", title: "B"}', '{"b":"true"}',
      '<input class="checkbox" type="checkbox" id="b" name="b" value="1" />'],
    ['{name: "t", type: "text", title: "T", defVal: 0}', '{"t":0}',
      '<input class="textInput" type="text" name="t" id="t" value="0" />'],
    ['{name: "t", type: "num", title: "T", defVal: 0}', null,
      '<input class="textInput" type="text" name="t" id="t" value="" />'],
    ['{name: "t", type: "string", title: "T", defVal: "dflt"}', null,
      '<input class="textInput" type="text" name="t" id="t" value="dflt" />'],
    ['{name: "t", type: "number", title: "T"}', '{"t":"say \\"hi\\" <b> & more"}',
      '<input class="textInput" type="text" name="t" id="t"' +
      ' value="say &quot;hi&quot; &lt;b&gt; &amp; more" />'],
    ['{name: "s", type: "select", title: "S", options: {a: "A", b: "<i>B</i>"}}', '{"s":"b"}',
      '<select name="s" id="s"><option value="a">A</option>' +
      '<option value="b" selected="selected"><i>B</i></option></select>'],
    ['{name: "s", type: "options", title: "S", options: {a: "A", b: "B"}, defVal: "a"}', null,
      '<select name="s" id="s"><option value="a" selected="selected">A</option>' +
      '<option value="b">B</option></select>'],
    ['{name: "s", type: "select", title: "S", options: {a: "A", b: "B"}}', '{"s":"zzz"}',
      '<select name="s" id="s"><option value="a">A</option><option value="b">B</option>' +
      '</select>'],
    ['{name: "s", type: "select", title: "S", options: {"1": "One", "01": "Also one"}}',
      '{"s":1}',
      '<select name="s" id="s"><option value="1" selected="selected">One</option>' +
      '<option value="01">Also one</option></select>'],
  ];
  for (const [definition, stored, control] of cases) {
    const p = page();
    // Stored texts are set after init, so that the defaults are not written over them.
    p.run('SSB.prefs.pane.init([' + definition + '])');
    p.gate.stored = stored === null ? '' : stored;
    const {frameDoc} = openPane(p);
    const rows = rowsOf(frameDoc);
    assert.equal(rows.length, 1, definition);
    const title = /title: "([^"]*)"/.exec(definition)[1];
    const name = /name: "([^"]*)"/.exec(definition)[1];
    assert.equal(rows[0], '<div class="inputRow"><label for="' + name + '">' + title +
      '</label>' + control + '</div>\n', definition + ' with ' + stored);
  }
});

test('a falsy default shows only while it is stored', () => {
  const p = page();
  p.run('SSB.prefs.pane.init([{name: "t", type: "text", title: "T", defVal: 0},' +
    ' {name: "c", type: "bool", title: "C", defVal: true}])');
  let rows = rowsOf(openPane(p).frameDoc);
  assert.match(rows[0], /value="0"/);
  p.run('SSB.prefs.clear()');
  p.document.body.childNodes[0].childNodes[0].contentWindow.document
    .getElementById('cancel').fire('click');
  rows = rowsOf(openPane(p).frameDoc);
  assert.match(rows[0], /value=""/);
  assert.match(rows[1], /checked="checked"/);
});

test('the pane document carries the image folder and the rows in place', () => {
  const p = page();
  p.run('SSB.prefs.pane.init([{name: "n", type: "text", title: "Price in $&"}])');
  const {frameDoc} = openPane(p);
  const text = frameDoc.written;
  assert.ok(text.startsWith('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN"'));
  assert.match(text, /<title>Generic Notification<\/title>/);
  assert.equal(text.indexOf('__URL__'), -1);
  assert.equal(text.indexOf('__INPUTS__'), -1);
  assert.ok(text.indexOf('url(http://service.test/client/prefsPane/titleBackground.gif)') > 0);
  assert.ok(text.indexOf('src="http://service.test/client/prefsPane/separator.gif"') > 0);
  assert.ok(text.indexOf('<label for="n">Price in $&</label>') > 0);
  assert.ok(text.indexOf('<input type="submit" id="save" value="Save Settings" />') > 0);
  assert.ok(text.indexOf('<a id="cancel" href="#">Cancel</a>') > 0);
  assert.ok(text.trimEnd().endsWith('</html>'));
});

test('without a service host the pane refers to no image host', () => {
  const doc = new FakeDocument({frameElementFields: {prefsPane: {offsetWidth: 1}}});
  const p = createPage({document: doc, serviceAddress: ''});
  p.run('SSB.prefs.pane.show(document)');
  const frame = doc.body.childNodes[0].childNodes[0];
  frame.fire('load');
  const text = frame.contentWindow.document.written;
  assert.equal(text.indexOf('service'), -1);
  assert.ok(text.indexOf('about:blank#x.png') > 0);
});

test('opening places the pane in the middle of the visible area over a shadow', () => {
  const p = page();
  p.run('SSB.prefs.pane.init([{name: "n", type: "text", title: "N"}])');
  p.run('SSB.prefs.pane.show(document)');
  assert.equal(p.run('SSB.prefs.pane.isOpen()'), true, 'open before the frame loaded');
  const wrapper = p.document.body.childNodes[0];
  const frame = wrapper.childNodes[0];
  assert.deepEqual([wrapper.style.position, wrapper.style.top, wrapper.style.left,
    wrapper.style.zIndex], ['absolute', '-10000px', '-10000px', '100000']);
  assert.deepEqual([frame.style.position, frame.style.top, frame.style.left, frame.style.width,
    frame.style.height], ['relative', '-50%', '-50%', '800px', '600px']);

  frame.fire('load');
  assert.deepEqual([frame.style.width, frame.style.height], ['400px', '300px']);
  assert.deepEqual([wrapper.style.top, wrapper.style.left], ['350px', '500px']);
  // Half the box back up and to the left, in pixels: the middle of the box is the middle of
  // the view.
  assert.deepEqual([frame.style.top, frame.style.left], ['-150px', '-200px']);
  const root = p.document.documentElement;
  const body = p.document.body;
  assert.deepEqual([root.style.overflow, root.style.height, body.style.overflow,
    body.style.height], ['hidden', '100%', 'hidden', '100%']);
  const shadow = body.childNodes[1];
  assert.deepEqual([shadow.style.position, shadow.style.top, shadow.style.left,
    shadow.style.width, shadow.style.height, shadow.style.zIndex, shadow.style.backgroundColor,
    shadow.style.filter, shadow.style.opacity],
  ['absolute', '50px', '0px', '100%', '100%', '99999', '#000000', 'alpha(opacity=65)', '0.65']);

  // Writing the frame's document makes browsers report the load again; that must neither
  // write the pane twice nor cover the page with a second shadow.
  frame.fire('load');
  assert.equal(frame.contentWindow.document.writeCount, 1);
  assert.equal(body.childNodes.length, 2);
});

test('showing an open pane again does nothing', () => {
  const p = page();
  openPane(p);
  p.run('SSB.prefs.pane.show(document); SSB.prefs.pane.show()');
  assert.equal(p.document.body.childNodes.length, 2);
});

test('save stores every control, closes the pane, then calls onSubmit', () => {
  const p = page();
  p.run('SSB.prefs.pane.init([' +
    '{name: "list", type: "select", title: "L", options: {a: "A", b: "B"}},' +
    '{name: "flag", type: "bool", title: "F", defVal: true},' +
    '{name: "count", type: "number", title: "C"},' +
    '{name: "untitled", type: "text"},' +
    '{name: "odd", type: "colour", title: "O"}]);' +
    ' SSB.prefs.setValue("untitled", "keep"); SSB.prefs.setValue("odd", "keep too");' +
    ' var submitted = []; SSB.prefs.pane.onSubmit = function () {' +
    ' submitted.push(SSB.prefs.pane.isOpen()); };');
  const {frameDoc} = openPane(p);
  assert.equal(rowsOf(frameDoc).length, 3);
  // The definition without a title: the error line, then the definition object itself.
  assert.equal(p.logged.length, 2);
  assert.deepEqual(p.logged[0], ['error', 'SSB.prefs.pane.init: preference missing definition']);
  assert.equal(p.logged[1][0], 'error');
  assert.equal(p.logged[1][1].name, 'untitled');

  frameDoc.getElementById('list').value = 'b';
  frameDoc.getElementById('flag').checked = false;
  frameDoc.getElementById('count').value = '15';
  const prevented = frameDoc.getElementById('save').fire('click');
  assert.equal(prevented, true);
  assert.equal(p.gate.stored,
    '{"flag":false,"untitled":"keep","odd":"keep too","list":"b","count":"15"}');
  assert.equal(p.run('submitted.join()'), 'false', 'onSubmit ran once, after closing');
  assert.equal(p.run('SSB.prefs.pane.isOpen()'), false);
  assert.equal(p.document.body.childNodes.length, 0, 'pane and shadow are gone');
  assert.equal(p.document.body.style.overflow, 'auto', 'the scroll bars come back');
  assert.equal(p.document.documentElement.style.height, '');
});

test('cancel and the close button close the pane without saving', () => {
  for (const id of ['cancel', 'closeButton']) {
    const p = page();
    p.run('SSB.prefs.pane.init([{name: "n", type: "text", title: "N", defVal: "d"}]);' +
      ' var submitted = 0; SSB.prefs.pane.onSubmit = function () { submitted += 1; };');
    const stored = p.gate.stored;
    const {frameDoc} = openPane(p);
    frameDoc.getElementById('n').value = 'changed';
    frameDoc.getElementById(id).fire('click');
    assert.equal(p.gate.stored, stored, id);
    assert.equal(p.run('submitted'), 0, id);
    assert.equal(p.run('SSB.prefs.pane.isOpen()'), false, id);
    assert.equal(p.document.body.childNodes.length, 0, id);
    assert.equal(p.document.body.style.overflow, 'auto', id);
  }
});

test('show without a document logs the deprecation and uses documentHandler', () => {
  const p = page();
  const other = new FakeDocument({frameElementFields: {prefsPane: {offsetWidth: 1}}});
  p.context.otherDocument = other;
  p.run('SSB.prefs.pane.documentHandler = "otherDocument"; SSB.prefs.pane.show()');
  assert.equal(other.body.childNodes.length, 1);
  assert.equal(p.document.body.childNodes.length, 0);
  assert.deepEqual(p.logged, [['info', 'SSB.prefs.pane.show: missing document argument. root ' +
    'document will be used. Use SSB.prefs.pane.show(otherDocumentNode) to show the ' +
    'prefs.pane dialog box in other document than the root one.']]);
});

test('a frame out of reach is retried once with the domain as its address', () => {
  const p = page();
  p.run('SSB.prefs.pane.show(document)');
  const frame = p.document.body.childNodes[0].childNodes[0];
  const reachable = frame.contentWindow.document;
  let denials = 2;
  frame.contentWindow = {
    get document() {
      if (denials > 0) {
        denials -= 1;
        const error = new Error('Access is denied.');
        error.name = 'Error';
        throw error;
      }
      return reachable;
    },
  };
  frame.fire('load');
  assert.deepEqual(p.logged, [['info', 'Error: Access is denied.'],
    ['info', 'The prefsPane iframe can not be loaded because of domain restrictions.'],
    ['info', 'Setting iframe.src to the document domain: www.example.com']]);
  assert.equal(frame.src, 'www.example.com');
  frame.fire('load');
  assert.equal(p.logged.length, 4);
  assert.equal(reachable.writeCount, 0);
  frame.fire('load');
  assert.equal(reachable.writeCount, 1);
  assert.equal(p.run('SSB.prefs.pane.isOpen()'), true);
});

test('an error while placing the pane is logged', () => {
  const p = page();
  p.run('SSB.prefs.pane.show(document)');
  const frame = p.document.body.childNodes[0].childNodes[0];
  // A pane document without its box cannot be measured.
  frame.contentWindow.document.getElementById = () => null;
  frame.fire('load');
  assert.equal(p.logged.length, 1);
  assert.equal(p.logged[0][0], 'error');
  assert.match(p.logged[0][1], /^Wisplet script error in positionPrefsPane\(\): TypeError - /);
});

test('a pane taller or wider than the view keeps its top and left edge in the view', () => {
  const doc = new FakeDocument({
    clientWidth: 300,
    clientHeight: 200,
    scrollTop: 40,
    frameElementFields: {prefsPane: {offsetWidth: 400, offsetHeight: 500}},
  });
  const p = createPage({document: doc});
  p.run('SSB.prefs.pane.init([{name: "n", type: "text", title: "N"}])');
  p.run('SSB.prefs.pane.show(document)');
  const wrapper = doc.body.childNodes[0];
  const frame = wrapper.childNodes[0];
  frame.fire('load');
  assert.deepEqual([wrapper.style.top, wrapper.style.left], ['140px', '150px']);
  // The frame starts at the scrolled top and the left edge of the view.
  assert.deepEqual([frame.style.top, frame.style.left], ['-100px', '-150px']);
});

test('the view\'s own scroll offset places the pane, and closing scrolls the page back', () => {
  const p = page();
  const scrolled = [];
  p.document.defaultView = {pageXOffset: 0, pageYOffset: 120,
    scrollTo: (x, y) => scrolled.push([x, y])};
  p.run('SSB.prefs.pane.init([{name: "n", type: "text", title: "N"}])');
  const {wrapper, frameDoc} = openPane(p);
  // The window's offset wins over the root element's 50.
  assert.equal(wrapper.style.top, '420px');
  frameDoc.getElementById('cancel').fire('click');
  assert.deepEqual(scrolled, [[0, 120]]);
});
