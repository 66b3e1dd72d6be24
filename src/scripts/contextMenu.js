/*
    contextMenu.js: the page's own entries of the site window's menu.

    wispletsMenu keeps the entries in the order they were added and mirrors the whole list to
    the window after every change: window.external.clearMenuItems(), then addMenuItem() for
    each entry. The window does not run an entry's action itself; it runs the statement
    "wispletsMenu.action(<number>)" in the page, so the page decides what an entry does.

    Entry numbers start at 101 and are never reused within a page. The window's list is not
    emptied when another page loads, so a number may reach a page that does not know it;
    every operation ignores numbers that are not in the list.
*/

var wispletsMenu = {
    items: [],
    runningId: 100,

    // Appends an entry and returns a handle whose functions act on that entry only.
    add: function (title, action, disabled) {
        var id;
        wispletsMenu.runningId += 1;
        id = wispletsMenu.runningId;
        wispletsMenu.items.push({
            id: id,
            title: title,
            action: action,
            disabled: disabled ? 1 : 0
        });
        wispletsMenu.rebuild();
        return {
            id: id,
            modify: function (newAction) {
                wispletsMenu.modify(id, newAction);
            },
            remove: function () {
                wispletsMenu.remove(id);
            }
        };
    },

    // Replaces the action of an entry; title and disabled state stay.
    modify: function (id, action) {
        var index = wispletsMenu.getIndexById(id);
        if (index < 0) {
            return;
        }
        wispletsMenu.items[index].action = action;
        wispletsMenu.rebuild();
    },

    remove: function (id) {
        var index = wispletsMenu.getIndexById(id);
        if (index < 0) {
            return;
        }
        wispletsMenu.items.splice(index, 1);
        wispletsMenu.rebuild();
    },

    clear: function () {
        wispletsMenu.items = [];
        wispletsMenu.rebuild();
    },

    // Private in intent: replaces the window's list with the current entries.
    rebuild: function () {
        var items = wispletsMenu.items;
        var i;
        window.external.clearMenuItems();
        for (i = 0; i < items.length; i += 1) {
            window.external.addMenuItem(items[i].title,
                'wispletsMenu.action(' + items[i].id + ')', items[i].disabled);
        }
    },

    // Runs an entry's action. A text replaces the page's location, so an address opens in
    // the site window and a "javascript:" address runs code in the page; any other value is
    // handed to eval, which returns it unchanged.
    action: function (id) {
        var index = wispletsMenu.getIndexById(id);
        var action;
        if (index < 0) {
            return;
        }
        action = wispletsMenu.items[index].action;
        if (typeof action === 'string') {
            document.location.replace(action);
        } else {
            eval(action);
        }
    },

    // Position of the entry with that number, compared loosely so that "101" finds 101.
    getIndexById: function (id) {
        var items = wispletsMenu.items;
        var i;
        for (i = 0; i < items.length; i += 1) {
            if (items[i].id == id) {
                return i;
            }
        }
        return -1;
    }
};
