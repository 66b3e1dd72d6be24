// Lint settings for the page scripts in src/scripts. The scripts run in the Windows browser
// control's old document modes as well as in WebKit, so they must parse as ECMAScript 3:
// the parser rejects later syntax (let, getters, reserved words as property names), and the
// rules below catch what ES3 parses but old engines get wrong or lack.
'use strict';

const browserGlobals = {
    window: 'readonly',
    document: 'readonly',
    navigator: 'readonly',
    alert: 'readonly'
};

// Methods that came after ECMAScript 3. Array's indexOf and filter are left out: the same
// names are ES3 string methods and a CSS property, which a name-based rule cannot tell apart.
const laterLibrary = [
    'forEach', 'map', 'reduce', 'reduceRight', 'some', 'every', 'trim', 'bind', 'toISOString'
].map((property) => ({
    property,
    message: 'Not in ECMAScript 3: write the loop or helper out.'
}));

module.exports = [
    {
        files: ['**/*.js'],
        languageOptions: {
            ecmaVersion: 3,
            sourceType: 'script',
            globals: browserGlobals
        },
        linterOptions: {
            reportUnusedDisableDirectives: 'error'
        },
        rules: {
            // Old engines count a trailing comma in an array as one more element, and
            // reject it in object literals.
            'comma-dangle': ['error', 'never'],
            'no-undef': 'error',
            // Each script defines its global for the others, so only local names are checked.
            'no-unused-vars': ['error', {vars: 'local', args: 'none', caughtErrors: 'none'}],
            'no-redeclare': 'error',
            'no-shadow-restricted-names': 'error',
            'no-dupe-keys': 'error',
            'no-dupe-args': 'error',
            'no-duplicate-case': 'error',
            'no-unreachable': 'error',
            'no-func-assign': 'error',
            'no-inner-declarations': 'error',
            'no-sparse-arrays': 'error',
            'no-extra-semi': 'error',
            'no-use-before-define': ['error', {functions: false, variables: true}],
            'no-restricted-globals': ['error',
                {name: 'JSON', message: 'Use wispletsJSON: old document modes have no JSON.'},
                {name: 'console', message: 'Use SSB.console: old document modes have none.'}],
            'no-restricted-properties': ['error',
                {object: 'Object', property: 'keys', message: 'Not in ECMAScript 3.'},
                {object: 'Object', property: 'create', message: 'Not in ECMAScript 3.'},
                {object: 'Object', property: 'defineProperty', message: 'Not in ECMAScript 3.'},
                {object: 'Array', property: 'isArray', message: 'Not in ECMAScript 3.'},
                {object: 'Date', property: 'now', message: 'Not in ECMAScript 3.'}
            ].concat(laterLibrary)
        }
    }
];
