// The order file that the build and these tests share names every page script once; a
// script left out of it would be neither embedded nor tested in a page.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');
const {pageScripts} = require('./harness');

const scriptsDir = path.join(__dirname, '..', '..', 'src', 'scripts');

// The popup windows get a script of their own instead of the page scripts.
const popupScript = 'popupSsb.js';

test('the order names each page script of the folder once, the popup script aside', () => {
  const inFolder = fs.readdirSync(scriptsDir).filter((name) => name.endsWith('.js'));
  assert.equal(new Set(pageScripts).size, pageScripts.length, 'a name is listed twice');
  assert.deepEqual([...pageScripts].sort(),
    inFolder.filter((name) => name !== popupScript).sort());
});
