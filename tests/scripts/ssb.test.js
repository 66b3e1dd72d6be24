// SSB of ssb.js with all seven page scripts run in their order, and the popup's SSB.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const {FakeGate, createPage} = require('./harness');

// A page with the seven scripts; console calls are recorded instead of opening a window.
function page(options) {
  const result = createPage(options);
  result.logged = [];
  result.context.wispletsBug = {};
  for (const level of ['debug', 'info', 'error', 'log', 'init']) {
    result.context.wispletsBug[level] = (msg) => result.logged.push([level, msg]);
  }
  return result;
}

test('the statements the site window runs work against SSB', () => {
  const {gate, run} = page();
  run("window.external.verify(typeof SSB == 'object')");
  assert.equal(gate.verifyResult, true);

  const menuCheck = "if (typeof SSB == 'object') window.external.verify(" +
    ' SSB.prefs.pane.hasPrefs() && !SSB.prefs.pane.isOpen() )';
  run(menuCheck);
  assert.equal(gate.verifyResult, false, 'no preferences declared');
  run('SSB.prefs.pane.init([{name: "n", type: "text", title: "Name"}])');
  run(menuCheck);
  assert.equal(gate.verifyResult, true, 'preferences declared, pane closed');

  run('try{ SSB.prefs.pane.show() } catch(e){}');
  run(menuCheck);
  assert.equal(gate.verifyResult, false, 'pane open');

  gate.stored = '{"a":1}';
  run('try{ SSB.prefs.clear() } catch(e){}');
  assert.equal(gate.stored, '');

  run('var dropped = 0; SSB.dragDrop.ondrop = function () { dropped += 1; };');
  run("try{ if (typeof SSB == 'object') SSB.dragDrop.ondrop(); } catch(e){}");
  assert.equal(run('dropped'), 1);
});

test('the statements do not disturb the window when SSB is broken', () => {
  const {run} = page();
  run('SSB.prefs = null; SSB.console = 7; SSB.dragDrop = undefined;');
  for (const statement of ['try{ SSB.prefs.pane.show() } catch(e){}',
    'try{ SSB.prefs.clear() } catch(e){}', "try{ SSB.console.init('debug') } catch(e){}",
    "try{ if (typeof SSB == 'object') SSB.dragDrop.ondrop(); } catch(e){}"]) {
    assert.doesNotThrow(() => run(statement), statement);
  }
});

test('version and visible are snapshots of the moment SSB was built', () => {
  const gate = new FakeGate();
  gate.visible = true;
  const {run} = page({gate});
  gate.visible = false;
  gate.version = 'changed';
  assert.equal(run('SSB.visible'), true);
  assert.equal(run('SSB.version'), '1.92b');
});

test('SSB is built even where window.external is missing', () => {
  const {run} = page({gate: null});
  run('window.external = undefined;');
  run(require('./harness').scriptText('ssb.js'));
  assert.equal(run('typeof SSB.version'), 'undefined');
  assert.equal(run('typeof SSB.prefs.getValue'), 'function');
});

test('notify passes "none" for every falsy transparent value', () => {
  const cases = [['', 'none'], ['undefined', 'none'], ['null', 'none'], ['false', 'none'],
    ['0', 'none'], ['""', 'none'], ['true', true], ['"#FF00FF"', '#FF00FF'], ['1', 1]];
  for (const [argument, expected] of cases) {
    const {gate, run} = page();
    run('SSB.notify("<b>hi</b>", 200, 100, 5' + (argument ? ', ' + argument : '') + ')');
    assert.deepEqual(gate.callsOf('notify'), [['notify', '<b>hi</b>', 200, 100, 5, expected]],
      argument || 'no fifth argument');
  }
});

// The click handler of the link around the text, decoded from its attribute.
function linkHandler(notificationPage) {
  const match = /<a href="#" onclick="([^"]*)">/.exec(notificationPage);
  if (!match) return null;
  return match[1].replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&amp;/g, '&');
}

test('simpleNotify shows the text in the fixed 180 by 180 design for 10 seconds', () => {
  const {gate, run} = page();
  run('SSB.simpleNotify("Mail <b>arrived</b>")');
  const [call] = gate.callsOf('notify');
  const [, html, width, height, delay, transparent] = call;
  assert.deepEqual([width, height, delay, transparent], [180, 180, 10, true]);
  assert.match(html, /<title>Wisplets Notification<\/title>/);
  assert.match(html, /Mail <b>arrived<\/b>/);
  assert.equal(linkHandler(html), null, 'no link without an address');
  assert.match(html, /onclick="SSB\.notification\.close\(\); return false;"/);
  assert.match(html, /height:152px/);
  for (const image of ['titleBackground.gif', 'x.gif', 'separator.gif', 'wisplets.gif',
    'background.gif']) {
    assert.ok(html.indexOf('http://service.test/client/genericNotification/' + image) >= 0,
      image);
  }
  for (const alt of ['close', 'separator', 'wisplets']) {
    assert.ok(html.indexOf('alt="' + alt + '"') >= 0, alt);
  }
});

test('simpleNotify with an address makes the text a link that navigates to it', () => {
  const links = ['http://example.com/inbox', 'javascript:SSB.ensureVisible()',
    "it's here", 'say "hi"', 'back\\slash', '<b>&amp;</b>'];
  for (const link of links) {
    const {gate, run} = page();
    run('SSB.simpleNotify("Open", ' + JSON.stringify(link) + ')');
    const html = gate.callsOf('notify')[0][1];
    const handler = linkHandler(html);
    assert.ok(handler, link);
    // Run the handler against a popup's SSB that records the address.
    const popup = createPage({scripts: []});
    popup.run('var got = []; var SSB = {notification: {navigate: function (u) { got.push(u); }}};');
    assert.equal(popup.run('(function () {' + handler + '}())'), false, link);
    assert.equal(popup.run('got[0]'), link);
    assert.match(html, />Open<\/a>/);
  }
});

test('without a service host the designs load no images from anywhere', () => {
  const {gate, run} = page({serviceAddress: ''});
  run('SSB.simpleNotify("x")');
  const html = gate.callsOf('notify')[0][1];
  assert.equal(html.indexOf('http:'), -1);
  assert.equal(html.indexOf('genericNotification'), -1);
  assert.match(html, /src="about:blank"/);
});

test('getContentType names the post body boundary', () => {
  const {run} = page();
  const type = run('SSB.dragDrop.getContentType()');
  const prefix = 'multipart/form-data; boundary=';
  assert.ok(type.startsWith(prefix));
  const boundary = type.substring(prefix.length);
  assert.equal(boundary.length, 56);
  assert.match(boundary, /^-{16}\{[A-Za-z0-9]{36}\}--$/);
});

test('members hand over to window.external and the companion objects', () => {
  const {gate, logged, run} = page();
  gate.calls = [];
  run('SSB.setIcon("http://example.com/i.ico"); SSB.ensureVisible();' +
    ' var body = SSB.dragDrop.getPostBody({a: "1"}, ["f"]);');
  assert.deepEqual(gate.calls.map((c) => c[0]), ['setIcon', 'ensureVisible', 'getPostBody']);
  assert.equal(gate.calls[0][1], 'http://example.com/i.ico');
  assert.equal(run('body'), 'body');

  run('SSB.console.debug("d"); SSB.console.info("i"); SSB.console.error("e");' +
    ' SSB.console.log("l"); SSB.console.init("info");');
  assert.deepEqual(logged, [['debug', 'd'], ['info', 'i'], ['error', 'e'], ['log', 'l'],
    ['init', 'info']]);

  gate.calls = [];
  assert.equal(run('SSB.contextMenu.add("Item", "http://x/", 0).id'), 101);
  run('SSB.contextMenu.clear()');
  assert.deepEqual(gate.calls.map((c) => c[0]), ['clearMenuItems', 'addMenuItem',
    'clearMenuItems']);

  assert.equal(run('SSB.prefs.pane.documentHandler'), 'document');
  assert.equal(run('SSB.prefs.pane.onSubmit()'), undefined);
  assert.equal(run('SSB.dragDrop.ondrop()'), undefined);
  assert.equal(run('typeof SSB.prefsPane.init + typeof SSB.prefsPane.show'),
    'functionfunction');
});

test('contextMenu handles remove their entry', () => {
  const {gate, run} = page();
  run('var h = SSB.contextMenu.add("One", "http://x/", 0); SSB.contextMenu.add("Two", "y");');
  gate.calls = [];
  run('h.remove()');
  assert.deepEqual(gate.calls, [['clearMenuItems'],
    ['addMenuItem', 'Two', 'wispletsMenu.action(102)', 0]]);
});

test('preferences go through the store with the persistent flag', () => {
  const {gate, logged, run} = page();
  run('SSB.prefs.setValue("volume", 7); SSB.prefs.setValue("name", "Ann");');
  assert.equal(gate.stored, '{"volume":7,"name":"Ann"}');
  assert.ok(gate.callsOf('setValue').every((call) => call[1] === 0));
  assert.equal(run('SSB.prefs.getValue("volume")'), 7);
  assert.equal(run('SSB.prefs.getValue("missing")'), null);

  run('SSB.console.printValues()');
  assert.deepEqual(logged, [['debug', 'volume : 7'], ['debug', 'name : "Ann"']]);

  logged.length = 0;
  run('SSB.prefs.clear()');
  assert.equal(run('SSB.prefs.getValue("volume")'), null);
  run('SSB.console.printValues()');
  assert.deepEqual(logged, []);
});

test('errors of the companions reach the caller', () => {
  const {gate, run} = page();
  gate.stored = 'not json';
  for (const statement of ['SSB.prefs.getValue("k")', 'SSB.prefs.setValue("k", 1)',
    'SSB.console.printValues()']) {
    assert.equal(run('(function () { try { ' + statement + '; return "no error"; }' +
      ' catch (e) { return e.message; } }())'), 'parseJSON', statement);
  }
});

test('the favicon script hands the page icon to the window as the last script runs', () => {
  const {gate} = page();
  assert.deepEqual(gate.callsOf('setIcon'), [['setIcon', 'www.example.com/favicon.ico']]);
});

test('the popup SSB has only notification, which calls the popup interface', () => {
  const calls = [];
  const popupGate = {
    close: () => calls.push(['close']),
    navigateWisplet: (url) => calls.push(['navigateWisplet', url]),
    ensureVisible: () => calls.push(['ensureVisible']),
  };
  const popup = createPage({gate: popupGate, scripts: ['popupSsb.js']});
  popup.run('SSB.notification.close(); SSB.notification.navigate("http://x/");' +
    ' SSB.notification.ensureVisible();');
  assert.deepEqual(calls, [['close'], ['navigateWisplet', 'http://x/'], ['ensureVisible']]);
  assert.equal(popup.run('(function () { var n = []; for (var k in SSB) { n.push(k); }' +
    ' return n.join(","); }())'), 'notification');
});
