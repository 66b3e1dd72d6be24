// The icon address that faviconFinder.js finds in a page and hands to SSB.setIcon.
'use strict';

const assert = require('node:assert/strict');
const {test} = require('node:test');
const {FakeDocument, createPage} = require('./harness');

// A document on www.example.com whose head holds links with these rel and href attributes
// (null leaves the attribute out).
function documentWithLinks(links) {
  const doc = new FakeDocument({domain: 'www.example.com'});
  for (const [rel, href] of links) {
    const link = doc.createElement('link');
    if (rel !== null) link.setAttribute('rel', rel);
    if (href !== null) link.setAttribute('href', href);
    doc.head.appendChild(link);
  }
  return doc;
}

// Runs the script in a page with a stand-in SSB that records setIcon.
function iconOf(doc) {
  const icons = [];
  const page = createPage({document: doc, scripts: []});
  page.context.SSB = {setIcon: (icon) => icons.push(icon)};
  page.run(require('./harness').scriptText('faviconFinder.js'));
  assert.equal(icons.length, 1, 'setIcon is called once when the script runs');
  assert.equal(page.run('wispletsFaviconFinder.findFavicon()'), icons[0]);
  return icons[0];
}

test('the first icon link decides the address', () => {
  const cases = [
    [[['shortcut icon', '//cdn.example.net/i/fav.ico']], 'cdn.example.net/i/fav.ico'],
    [[['SHORTCUT ICON', '/img/fav.ico']], 'www.example.com/img/fav.ico'],
    [[['Icon', 'http://other.example/fav.png']], 'http://other.example/fav.png'],
    [[['icon', 'fav.png']], 'fav.png'],
    [[['icon', '//']], 'www.example.com//'],
    [[['icon', '']], ''],
    [[['stylesheet', '/site.css'], ['icon', '/first.ico'], ['icon', '/second.ico']],
      'www.example.com/first.ico'],
    [[['icon', null], ['icon', '/with-href.ico']], 'www.example.com/with-href.ico'],
    [[[null, '/no-rel.ico'], ['shortcut icon', '/real.ico']], 'www.example.com/real.ico'],
    [[['apple-touch-icon', '/touch.png'], ['stylesheet', '/s.css']],
      'www.example.com/favicon.ico'],
    [[['icon shortcut', '/reversed.ico']], 'www.example.com/favicon.ico'],
    [[], 'www.example.com/favicon.ico'],
  ];
  for (const [links, expected] of cases) {
    assert.equal(iconOf(documentWithLinks(links)), expected, JSON.stringify(links));
  }
});

test('a page that cannot be examined answers the empty text', () => {
  const doc = new FakeDocument();
  doc.documentElement.removeChild(doc.head);
  assert.equal(iconOf(doc), '');
});
