// Runs the page scripts in a fresh script context with a recording window.external and a
// small fake document, so that their logic can be checked without a browser.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const scriptsDir = path.join(__dirname, '..', '..', 'src', 'scripts');

// The file names of an order file: one a line, skipping blank lines and "#" comments.
function readScriptOrder(file) {
  return fs.readFileSync(file, 'utf8')
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
}

// The order in which the site window runs the page scripts. The build embeds them in the
// order of the same file, so the tests run them the way the program does.
const pageScripts = readScriptOrder(path.join(scriptsDir, 'order.txt'));

const serviceAddress = 'http://service.test';

// The script text as the program hands it to a page: the service address put in.
function scriptText(name, address) {
  const text = fs.readFileSync(path.join(scriptsDir, name), 'latin1');
  return text.split('__SERVICE_ADDRESS__').join(address === undefined ? serviceAddress : address);
}

// The page interface of a site window: it stores the preference text like the window does
// and records every call in order.
class FakeGate {
  constructor() {
    this.version = '1.92b';
    this.visible = true;
    this.stored = '';
    this.calls = [];
  }
  record(name, args) {
    this.calls.push([name].concat(Array.prototype.slice.call(args)));
  }
  callsOf(name) {
    return this.calls.filter((call) => call[0] === name);
  }
  setValue(isSession, value) {
    this.record('setValue', arguments);
    this.stored = String(value);
  }
  getValue(isSession) {
    this.record('getValue', arguments);
    return this.stored;
  }
  setIcon() { this.record('setIcon', arguments); }
  addMenuItem() { this.record('addMenuItem', arguments); }
  clearMenuItems() { this.record('clearMenuItems', arguments); }
  notify() { this.record('notify', arguments); }
  navigate() { this.record('navigate', arguments); }
  getPostBody() {
    this.record('getPostBody', arguments);
    return 'body';
  }
  ensureVisible() { this.record('ensureVisible', arguments); }
  verify(value) {
    this.record('verify', arguments);
    this.verifyResult = value;
  }
}

class FakeStyle {}

let nextUid = 1;

// Just enough of an element for the scripts: children, attributes, styles and listeners.
class FakeElement {
  constructor(doc, tagName) {
    this.ownerDocument = doc;
    this.nodeType = 1;
    this.nodeName = tagName.toUpperCase();
    this.tagName = this.nodeName;
    this.style = new FakeStyle();
    this.childNodes = [];
    this.attributes = [];
    this.parentNode = null;
    this.listeners = {};
    this.uid = nextUid++;
  }
  get firstChild() { return this.childNodes[0] || null; }
  appendChild(child) {
    if (child.parentNode) child.parentNode.removeChild(child);
    child.parentNode = this;
    this.childNodes.push(child);
    return child;
  }
  removeChild(child) {
    const at = this.childNodes.indexOf(child);
    if (at >= 0) this.childNodes.splice(at, 1);
    child.parentNode = null;
    return child;
  }
  setAttribute(name, value) {
    const existing = this.attributes.find((a) => a.nodeName === name);
    if (existing) existing.nodeValue = String(value);
    else this.attributes.push({nodeName: name, nodeValue: String(value)});
  }
  getAttribute(name) {
    const found = this.attributes.find((a) => a.nodeName === name);
    return found ? found.nodeValue : null;
  }
  getElementsByTagName(name) {
    const found = [];
    const visit = (node) => {
      for (const child of node.childNodes) {
        if (child.nodeType === 1) {
          if (child.nodeName === name.toUpperCase()) found.push(child);
          visit(child);
        }
      }
    };
    visit(this);
    return found;
  }
  addEventListener(type, handler) {
    (this.listeners[type] = this.listeners[type] || []).push(handler);
  }
  // Calls the listeners like a browser would; returns whether the default was prevented.
  fire(type, fields) {
    const event = Object.assign({
      type,
      defaultPrevented: false,
      preventDefault() { this.defaultPrevented = true; },
    }, fields);
    for (const handler of this.listeners[type] || []) handler.call(this, event);
    return event.defaultPrevented;
  }
  // The text of this element and its descendants.
  get text() {
    return this.childNodes.map((c) => (c.nodeType === 3 ? c.nodeValue : c.text)).join('');
  }
}

class FakeText {
  constructor(text) {
    this.nodeType = 3;
    this.nodeName = '#text';
    this.nodeValue = String(text);
    this.childNodes = [];
    this.parentNode = null;
  }
}

// A document whose getElementById finds elements in its tree, or hands out (and keeps) a new
// element for an id that a written text declared: the scripts write markup that this fake
// does not parse, and the tests look at the markup text instead.
class FakeDocument {
  constructor(options) {
    const settings = options || {};
    this.domain = settings.domain || 'www.example.com';
    this.documentElement = new FakeElement(this, 'html');
    this.documentElement.clientHeight = settings.clientHeight || 0;
    this.documentElement.clientWidth = settings.clientWidth || 0;
    this.documentElement.scrollTop = settings.scrollTop || 0;
    this.documentElement.scrollLeft = settings.scrollLeft || 0;
    this.head = this.documentElement.appendChild(new FakeElement(this, 'head'));
    this.body = this.documentElement.appendChild(new FakeElement(this, 'body'));
    this.written = '';
    this.writeCount = 0;
    this.byId = {};
    this.defaultView = null;
    // Fields given to elements that getElementById hands out, by id, and the same for the
    // documents of frames made by this document.
    this.elementFields = settings.elementFields || {};
    this.frameElementFields = settings.frameElementFields || {};
  }
  createElement(tagName) {
    const element = new FakeElement(this, tagName);
    if (tagName === 'iframe') {
      element.contentWindow = {
        document: new FakeDocument({domain: this.domain, elementFields: this.frameElementFields}),
      };
    }
    return element;
  }
  createTextNode(text) { return new FakeText(text); }
  getElementsByTagName(name) {
    if (name.toUpperCase() === 'HTML') return [this.documentElement];
    return this.documentElement.getElementsByTagName(name);
  }
  open() {
    this.written = '';
    this.byId = {};
  }
  write(text) { this.written += text; }
  close() { this.writeCount += 1; }
  getElementById(id) {
    if (!this.byId[id]) {
      if (this.written.indexOf('id="' + id + '"') < 0) return null;
      const element = Object.assign(new FakeElement(this, 'div'), this.elementFields[id]);
      element.id = id;
      this.byId[id] = element;
    }
    return this.byId[id];
  }
}

// A page with the given scripts run in order. Returns the context (the page's globals), its
// gate and its document.
function createPage(options) {
  const settings = options || {};
  const gate = settings.gate || new FakeGate();
  const doc = settings.document || new FakeDocument();
  const context = {
    external: gate,
    document: doc,
    alerts: [],
    opened: [],
  };
  context.window = context;
  context.alert = (text) => {
    context.alerts.push(String(text));
  };
  context.location = {href: ''};
  doc.location = {
    replaced: [],
    replace(address) { this.replaced.push(address); },
  };
  if (settings.open) context.open = settings.open;
  vm.createContext(context);
  for (const name of settings.scripts || pageScripts) {
    vm.runInContext(scriptText(name, settings.serviceAddress), context, {filename: name});
  }
  return {
    context,
    gate,
    document: doc,
    // Runs a statement in the page, as the site window does.
    run(statement) {
      return vm.runInContext(statement, context);
    },
  };
}

module.exports = {FakeDocument, FakeElement, FakeGate, createPage, pageScripts, scriptText};
