/*
    prefs.js: the preference store of a Wisplet.

    The site window keeps all preferences of a Wisplet as one text: empty, or the JSON text
    (as wispletsJSON.stringify writes it) of one object whose members are the preference
    keys. Every call reads or writes that whole text through window.external; this object
    keeps no state of its own, so two pages of the same Wisplet see each other's writes and
    the last writer wins.

    isSession is 0 for persistent and 1 for session preferences. It is passed through as it
    is; SSB always passes 0.
*/
/* global wispletsJSON */

var wispletsPrefs = {
    // The whole collection as a new object; an empty stored text is an empty collection. A
    // stored text that is not JSON throws the SyntaxError of wispletsJSON.parse.
    get: function (isSession) {
        var text = window.external.getValue(isSession);
        if (text === undefined || text === null || text === '') {
            return {};
        }
        return wispletsJSON.parse(String(text));
    },

    // Stores value under key with one round trip: read the collection, change one member,
    // write the whole text back.
    setValue: function (isSession, key, value) {
        var all = wispletsPrefs.get(isSession);
        all[key] = value;
        window.external.setValue(isSession, wispletsJSON.stringify(all));
    },

    // The stored value of key, or null when the collection has no such member. Only the
    // collection's own members count, so that a key such as "toString" does not answer
    // with a function inherited from Object.prototype.
    getValue: function (isSession, key) {
        var all = wispletsPrefs.get(isSession);
        var value;
        if (!Object.prototype.hasOwnProperty.call(all, key)) {
            return null;
        }
        value = all[key];
        return value === undefined ? null : value;
    }
};
