/*
    json2.js: the JSON writer and reader of the Wisplets page scripts.

    wispletsJSON.stringify(value, whitelist) returns the JSON text of value (RFC 4627), or
    undefined for values that have no JSON form (functions, undefined). With a whitelist (an
    array of member names) objects are written with only those members, at every depth.

    wispletsJSON.parse(text, filter) returns the value of a JSON text and throws
    SyntaxError("parseJSON") when the text is not JSON. With a filter function the result is
    walked depth first and the filter may replace or delete every member.

    The preference store keeps its collection in the text this writer produces, so the
    writer's output is a stored format: no spaces, members in enumeration order, dates as
    UTC texts without milliseconds. Keep it that way.

    Loading this script sets Date.prototype.toJSON, so dates of the page are written the same
    way. It is set even where the engine has a toJSON of its own, because the engine's form
    carries milliseconds and would change the stored texts.
*/

// Installed inside a function so that running this script yields no value: the host that
// runs it as one statement gets undefined rather than a function it cannot convert.
(function () {
    function twoDigits(n) {
        return n < 10 ? '0' + n : String(n);
    }

    Date.prototype.toJSON = function () {
        return this.getUTCFullYear() + '-' +
            twoDigits(this.getUTCMonth() + 1) + '-' +
            twoDigits(this.getUTCDate()) + 'T' +
            twoDigits(this.getUTCHours()) + ':' +
            twoDigits(this.getUTCMinutes()) + ':' +
            twoDigits(this.getUTCSeconds()) + 'Z';
    };
}());

var wispletsJSON = (function () {
    // Characters that are written as escapes: the double quote, the backslash, the C0
    // controls and the C1 range with DEL in front of it, as the reference writer does, and
    // the line and paragraph separators U+2028 and U+2029, which older script engines do
    // not accept inside a string literal: written as they are, they would make the stored
    // text unreadable to parse(), which evaluates it.
    var needsEscape = /["\\\x00-\x1f\x7f-\x9f\u2028\u2029]/;
    var escapable = /["\\\x00-\x1f\x7f-\x9f\u2028\u2029]/g;
    var shortEscapes = {
        '\b': '\\b',
        '\t': '\\t',
        '\n': '\\n',
        '\f': '\\f',
        '\r': '\\r',
        '"': '\\"',
        '\\': '\\\\'
    };
    var hexDigits = '0123456789abcdef';

    function escapeCharacter(c) {
        var code;
        if (shortEscapes.hasOwnProperty(c)) {
            return shortEscapes[c];
        }
        code = c.charCodeAt(0);
        return '\\u' + hexDigits.charAt(Math.floor(code / 4096) % 16) +
            hexDigits.charAt(Math.floor(code / 256) % 16) +
            hexDigits.charAt(Math.floor(code / 16) % 16) + hexDigits.charAt(code % 16);
    }

    function quote(text) {
        if (needsEscape.test(text)) {
            return '"' + text.replace(escapable, escapeCharacter) + '"';
        }
        return '"' + text + '"';
    }

    // An array is told from other objects by a numeric length that is not an enumerable
    // member; this also holds for arrays made in another frame.
    function isArray(value) {
        return typeof value.length === 'number' && !value.propertyIsEnumerable('length');
    }

    function isWhitelist(whitelist) {
        return whitelist !== null && typeof whitelist === 'object' && isArray(whitelist);
    }

    function writeArray(array, whitelist) {
        var parts = [];
        var i;
        var written;
        for (i = 0; i < array.length; i += 1) {
            written = write(array[i], whitelist);
            parts[parts.length] = written === undefined ? 'null' : written;
        }
        return '[' + parts.join(',') + ']';
    }

    function writeMember(parts, name, value, whitelist) {
        var written = write(value, whitelist);
        if (written !== undefined) {
            parts[parts.length] = quote(name) + ':' + written;
        }
    }

    function writeObject(object, whitelist) {
        var parts = [];
        var name;
        var i;
        if (isWhitelist(whitelist)) {
            for (i = 0; i < whitelist.length; i += 1) {
                name = whitelist[i];
                if (typeof name === 'string') {
                    writeMember(parts, name, object[name], whitelist);
                }
            }
        } else {
            // Inherited enumerable members are written too, as the reference writer does.
            for (name in object) {
                writeMember(parts, name, object[name], whitelist);
            }
        }
        return '{' + parts.join(',') + '}';
    }

    function write(value, whitelist) {
        switch (typeof value) {
        case 'string':
            return quote(value);
        case 'number':
            return isFinite(value) ? String(value) : 'null';
        case 'boolean':
            return String(value);
        case 'object':
            if (value === null) {
                return 'null';
            }
            if (typeof value.toJSON === 'function') {
                return write(value.toJSON());
            }
            if (isArray(value)) {
                return writeArray(value, whitelist);
            }
            return writeObject(value, whitelist);
        default:
            return undefined;
        }
    }

    // The check that decides whether a text may be evaluated: escape pairs become '@',
    // simple tokens become ']', and opening brackets at the start of a value are dropped. A
    // JSON text leaves nothing but structural characters and white space behind.
    function isJsonText(text) {
        var left = text.replace(/\\["\\\/b-u]/g, '@')
            .replace(/"[^"\\\n\r]*"|true|false|null|-?\d+(?:\.\d*)?(?:[eE][+\-]?\d+)?/g, ']')
            .replace(/(?:^|:|,)(?:\s*\[)+/g, '');
        return /^[\],:{}\s]*$/.test(left);
    }

    function walk(holder, name, filter) {
        var value = holder[name];
        var member;
        var replaced;
        if (value !== null && typeof value === 'object') {
            for (member in value) {
                if (Object.prototype.hasOwnProperty.call(value, member)) {
                    replaced = walk(value, member, filter);
                    if (replaced === undefined) {
                        delete value[member];
                    } else {
                        value[member] = replaced;
                    }
                }
            }
        }
        return filter(name, value);
    }

    return {
        stringify: function (value, whitelist) {
            return write(value, whitelist);
        },

        parse: function (text, filter) {
            var source = String(text);
            var result;
            if (!isJsonText(source)) {
                throw new SyntaxError('parseJSON');
            }
            // The check looks at characters only, so a text such as "[1,2" passes it and
            // fails here; that is reported like every other text that is not JSON.
            try {
                result = eval('(' + source + ')');
            } catch (e) {
                throw new SyntaxError('parseJSON');
            }
            if (typeof filter === 'function') {
                return walk({'': result}, '', filter);
            }
            return result;
        }
    };
}());
