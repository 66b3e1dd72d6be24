// The debug console of wispletsbug.js with a fake console window: the level filter, the
// command line and its history, tabs, and the HTML tree with its style inspector.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const {FakeDocument, createPage} = require('./harness');

// A page whose window.open hands out fake console windows and records each call.
function page(options) {
  const settings = options || {};
  const windows = [];
  const open = (address, name, features) => {
    if (settings.blocked) return null;
    const consoleWindow = {closed: false, document: new FakeDocument(), address, name, features};
    windows.push(consoleWindow);
    return consoleWindow;
  };
  const result = createPage({open, document: settings.document});
  result.windows = windows;
  result.consoleDoc = () => windows[windows.length - 1].document;
  result.lines = (id) => {
    const pane = result.consoleDoc().getElementById(id);
    return pane ? pane.childNodes.map((line) => line.text) : [];
  };
  result.shown = (id) => result.consoleDoc().getElementById(id).style.display === 'block';
  return result;
}

function findAll(node, predicate, found) {
  const list = found || [];
  for (const child of node.childNodes || []) {
    if (predicate(child)) list.push(child);
    findAll(child, predicate, list);
  }
  return list;
}

test('before init only log writes, and it opens the window on the Logger tab', () => {
  const p = page();
  p.run('SSB.console.debug("x"); SSB.console.info("x"); SSB.console.error("x");');
  assert.equal(p.windows.length, 0);
  p.run('SSB.console.log("x")');
  assert.equal(p.windows.length, 1);
  const [consoleWindow] = p.windows;
  assert.deepEqual([consoleWindow.address, consoleWindow.name, consoleWindow.features],
    ['about:blank', 'WispletsBug',
      'menubar=no,resizable=yes,scrollbars=no,height=600,width=800']);
  assert.equal(p.shown('logger'), true);
  assert.equal(p.shown('console'), false);
  const lines = p.lines('logger');
  assert.equal(lines.length, 1);
  assert.match(lines[0], /^LOG - \d+mSec: x$/);
  p.run('SSB.console.error("y")');
  assert.equal(p.lines('logger').length, 1, 'the level is now "log"');
  assert.equal(p.run('wispletsBug.getLogLevel()'), 'log');
});

test('each level lets through the messages at or above its verbosity', () => {
  const cases = [
    ['debug', ['DEBUG', 'INFO', 'ERROR', 'LOG', 'ERROR']],
    ['info', ['INFO', 'ERROR', 'LOG', 'ERROR']],
    ['error', ['ERROR', 'LOG', 'ERROR']],
    ['log', ['LOG']],
    // log() lifts "off" to "log", after which errors stay filtered.
    ['off', ['LOG']],
    ['verbose', []],
  ];
  for (const [level, written] of cases) {
    const p = page();
    p.run('SSB.console.init("' + level + '"); SSB.console.debug("d"); SSB.console.info("i");' +
      ' SSB.console.error("e"); SSB.console.log("l"); SSB.console.error("after log");');
    const levels = p.lines('logger').map((line) => line.split(' - ')[0]);
    assert.deepEqual(levels, written, level);
  }
});

test('init opens the Console tab for "off" and the Logger tab otherwise', () => {
  let p = page();
  p.run('SSB.console.init("off")');
  // The Console tab is the one the document shows first; nothing was switched.
  assert.equal(p.shown('logger'), false);
  assert.notEqual(p.consoleDoc().body.style.paddingBottom, '0px');
  p = page();
  p.run('SSB.console.init("info"); SSB.console.init()');
  assert.equal(p.windows.length, 2, 'each init writes the window anew');
  assert.equal(p.run('wispletsBug.getLogLevel()'), 'info', 'init() keeps the level');
  assert.equal(p.shown('logger'), true);
  assert.equal(p.consoleDoc().body.style.paddingBottom, '0px');
  assert.equal(p.consoleDoc().getElementById('commandLineForm').style.display, 'none');
});

test('the console document is written with its parts', () => {
  const p = page();
  p.run('SSB.console.init("debug")');
  const text = p.consoleDoc().written;
  assert.match(text, /<title>WispletsBug<\/title>/);
  for (const id of ['toolbar', 'consoleTabButton', 'loggerTabButton', 'htmlTabButton',
    'leftContainer', 'mainContainer', 'console', 'logger', 'html', 'commandLineForm',
    'commandLine']) {
    assert.ok(text.indexOf('id="' + id + '"') > 0, id);
  }
  assert.equal(p.consoleDoc().writeCount, 1);
});

test('a closed console window is opened again by the next message', () => {
  const p = page();
  p.run('SSB.console.init("info"); SSB.console.info("one")');
  p.windows[0].closed = true;
  p.run('SSB.console.info("two")');
  assert.equal(p.windows.length, 2);
  assert.equal(p.shown('logger'), true);
  assert.deepEqual(p.lines('logger').map((l) => l.replace(/\d+mSec/, 'TmSec')),
    ['INFO - TmSec: two']);
  // A window whose closed state cannot be read counts as closed.
  Object.defineProperty(p.windows[1], 'closed', {get() { throw new Error('denied'); }});
  p.run('SSB.console.info("three")');
  assert.equal(p.windows.length, 3);
});

test('a console window that cannot be written gives the alert', () => {
  const p = page({blocked: true});
  p.run('SSB.console.init("debug")');
  assert.equal(p.context.alerts.length, 1);
  assert.match(p.context.alerts[0],
    /^Error occured when tried to write to console: TypeError - /);
});

// Submits a command and then, as the browser does with a "javascript:" address, runs the
// address's code in the page (unless run is false).
function enter(p, command, run) {
  const consoleDoc = p.consoleDoc();
  consoleDoc.getElementById('commandLine').value = command;
  const prevented = consoleDoc.getElementById('commandLineForm').fire('submit');
  assert.equal(prevented, true, 'the form is never sent');
  const address = p.context.location.href;
  p.context.location.href = '';
  if (address && run !== false) {
    assert.ok(address.startsWith('javascript:'));
    p.run(decodeURIComponent(address.substring('javascript:'.length)));
  }
  return address;
}

test('commands run in the page and write their result', () => {
  const p = page();
  p.run('SSB.console.init("off")');
  const address = enter(p, '1+1');
  assert.equal(address, "javascript:wispletsBug.writeToCmd(eval('1+1')); void(0);");
  enter(p, 'var a = 5');
  enter(p, 'a * 2');
  enter(p, "alert('hi')");
  enter(p, "'it\\'s'");
  enter(p, '"back\\\\slash"');
  enter(p, '"%41" + (7 % 4)');
  enter(p, '');
  assert.deepEqual(p.lines('console'), ['>>> 1+1', '2', '>>> var a = 5', '>>> a * 2', '10',
    ">>> alert('hi')", ">>> 'it\\'s'", "it's", '>>> "back\\\\slash"', 'back\\slash',
    '>>> "%41" + (7 % 4)', '%413']);
  assert.deepEqual(p.context.alerts, ['hi']);
  assert.equal(p.run('a'), 5, 'var statements define page globals');
  assert.equal(p.consoleDoc().getElementById('commandLine').value, '');
});

test('an error while starting a command is written to the Console tab', () => {
  const p = page();
  p.run('SSB.console.init("off")');
  Object.defineProperty(p.context.location, 'href', {
    get() { return ''; },
    set() { throw new TypeError('navigation refused'); },
  });
  p.consoleDoc().getElementById('commandLine').value = 'x';
  p.consoleDoc().getElementById('commandLineForm').fire('submit');
  assert.deepEqual(p.lines('console'), ['>>> x', 'TypeError: navigation refused']);
});

test('the arrow keys walk the command history', () => {
  const p = page();
  p.run('SSB.console.init("off")');
  for (const command of ['first', 'second', 'third']) enter(p, command, false);
  const field = p.consoleDoc().getElementById('commandLine');
  const press = (keyCode) => {
    assert.equal(field.fire('keydown', {keyCode}), true, 'the default action is cancelled');
    return field.value;
  };
  assert.deepEqual([38, 38, 40, 40, 40, 38].map(press),
    ['third', 'second', 'third', '', '', 'third']);
  field.value = 'typed';
  assert.equal(field.fire('keydown', {keyCode: 65}), false, 'other keys are left alone');
  assert.equal(field.value, 'typed');
  const empty = page();
  empty.run('SSB.console.init("off")');
  const emptyField = empty.consoleDoc().getElementById('commandLine');
  emptyField.value = 'x';
  emptyField.fire('keydown', {keyCode: 38});
  assert.equal(emptyField.value, 'x', 'up with no history changes nothing');
});

test('the tab links switch panes, the command line and the style panel', () => {
  const p = page();
  p.run('SSB.console.init("off")');
  const doc = p.consoleDoc();
  const click = (id) => doc.getElementById(id).fire('click');
  assert.equal(click('htmlTabButton'), true);
  assert.deepEqual(['console', 'logger', 'html', 'leftContainer'].map(p.shown),
    [false, false, true, true]);
  assert.equal(doc.body.style.paddingBottom, '0px');
  click('loggerTabButton');
  assert.deepEqual(['console', 'logger', 'html', 'leftContainer'].map(p.shown),
    [false, true, false, false]);
  click('consoleTabButton');
  assert.equal(p.shown('console'), true);
  assert.equal(doc.body.style.paddingBottom, '18px');
  assert.equal(doc.getElementById('commandLineForm').style.display, 'block');
});

test('clear empties the Logger tab', () => {
  const p = page();
  p.run('SSB.console.init("debug"); SSB.console.debug("a"); SSB.console.debug("b");');
  assert.equal(p.lines('logger').length, 2);
  p.run('wispletsBug.clear()');
  assert.equal(p.lines('logger').length, 0);
});

// html > head (empty), body > [div#main "hello", p.note > [text, b], iframe, comment]
function pageDocument() {
  const doc = new FakeDocument();
  const main = doc.body.appendChild(doc.createElement('div'));
  main.setAttribute('id', 'main');
  main.setAttribute('title', '');
  main.setAttribute('contentEditable', 'inherit');
  main.appendChild(doc.createTextNode('hello'));
  const note = doc.body.appendChild(doc.createElement('p'));
  note.setAttribute('class', 'note');
  note.appendChild(doc.createTextNode('a <b> text'));
  note.appendChild(doc.createElement('b'));
  doc.body.appendChild(doc.createElement('iframe'));
  doc.body.appendChild({nodeType: 8, nodeName: '#comment', childNodes: []});
  return doc;
}

function foldImages(p) {
  return findAll(p.consoleDoc().getElementById('html'), (n) => n.className === 'unfolder');
}

test('the HTML tree shows the root unfolded and unfolds rows on demand', () => {
  const p = page({document: pageDocument()});
  p.run('SSB.console.init("off")');
  const tree = p.consoleDoc().getElementById('html');
  assert.equal(tree.text, '<html><head/><body></html>');
  const [rootImage, bodyImage] = foldImages(p);
  assert.equal(rootImage.alt, 'enfold');
  assert.equal(bodyImage.alt, 'unfold');

  bodyImage.fire('click');
  assert.equal(bodyImage.alt, 'enfold');
  assert.equal(tree.text, '<html><head/><body><div id="main">hello</div>' +
    '<p class="note"><iframe></body></html>');
  const noteImage = foldImages(p)[2];
  noteImage.fire('click');
  assert.equal(noteImage.parentNode.text, '<p class="note">a <b> text<b/></p>',
    'texts and attribute values are shown as text, never as markup');

  // Folding hides the child area and the closing tag; unfolding shows the same rows again.
  bodyImage.fire('click');
  const bodyRow = bodyImage.parentNode;
  assert.equal(bodyRow.childNodes[2].style.display, 'none');
  assert.equal(bodyRow.childNodes[3].style.display, 'none');
  bodyImage.fire('click');
  assert.equal(bodyRow.childNodes.length, 4, 'the child area is built once');
  assert.equal(bodyRow.childNodes[2].style.display, 'block');

  const classes = findAll(tree, (n) => n.className === 'tagWithoutChilds').map((n) => n.text);
  assert.deepEqual(classes, ['<head/>', '<b/>']);
});

test('a frame unfolds into its document, and stays folded when that is out of reach', () => {
  const doc = pageDocument();
  const p = page({document: doc});
  p.run('SSB.console.init("off")');
  foldImages(p)[1].fire('click');
  const frame = doc.getElementsByTagName('iframe')[0];
  const frameImage = foldImages(p)[3];
  frame.contentWindow = {get document() { throw new Error('Access is denied.'); }};
  assert.throws(() => frameImage.fire('click'), /Access is denied/);
  assert.equal(frameImage.alt, 'unfold');
  const inner = new FakeDocument();
  frame.contentWindow = {document: inner};
  frameImage.fire('click');
  assert.equal(frameImage.alt, 'enfold');
  assert.equal(frameImage.parentNode.text, '<iframe><html></iframe>');
});

test('clicking a tag lists the styles that differ from their defaults', () => {
  const doc = pageDocument();
  const main = doc.getElementsByTagName('div')[0];
  main.currentStyle = {
    backgroundColor: 'red', color: '#000000', display: 'block', accelerator: 'false',
    fontWeight: 400, notInTable: 'shown never', marginTop: 'auto',
  };
  const p = page({document: doc});
  p.run('SSB.console.init("off")');
  foldImages(p)[1].fire('click');
  const tag = findAll(p.consoleDoc().getElementById('html'),
    (n) => n.text === '<div id="main">' && n.className === 'tagWithChilds')[0];
  tag.fire('click');
  const panel = p.consoleDoc().getElementById('leftContainer');
  assert.deepEqual(panel.childNodes.map((n) => (n.nodeType === 3 ? n.nodeValue : n.nodeName)),
    ['backgroundColor: red', 'BR', 'display: block', 'BR']);
  // The computed style is preferred where the browser has one.
  doc.defaultView = {getComputedStyle: () => ({position: 'absolute'})};
  tag.fire('click');
  assert.deepEqual(panel.childNodes.map((n) => n.nodeValue || n.nodeName),
    ['position: absolute', 'BR']);
});
