/*
    ssb.js: SSB, the Site Specific Browsing API Singleton Object.

    SSB is the programming interface of every page shown in a Wisplet window and of the
    extension scripts of Wisplets. Every member is a thin front: it calls window.external
    (the site window's page interface) or hands over to one of the companion objects that the
    scripts run before this one define (wispletsPrefs, wispletsPrefsPane, wispletsMenu,
    wispletsBug, wispletsJSON). The companions are looked up only when a member is called.
    No member catches anything: errors of a companion or of window.external reach the caller.

    API notes for page and extension authors:
    - SSB.prefsPane is deprecated; use SSB.prefs.pane.
    - SSB.console.log is deprecated: its output cannot be switched off.
    - SSB.prefs.pane.show() without a document argument is deprecated; pass the document.

    The site window itself runs these statements in the page, so the names they use must
    keep working:
        window.external.verify(typeof SSB == 'object')
        if (typeof SSB == 'object') window.external.verify( SSB.prefs.pane.hasPrefs() &&
            !SSB.prefs.pane.isOpen() )
        try{ SSB.prefs.pane.show() } catch(e){}
        try{ SSB.prefs.clear() } catch(e){}
        try{ SSB.console.init('debug') } catch(e){}
        try{ if (typeof SSB == 'object') SSB.dragDrop.ondrop(); } catch(e){}
        wispletsMenu.action(<number>)
*/
/* global wispletsPrefs, wispletsPrefsPane, wispletsMenu, wispletsBug, wispletsJSON */

var SSB = new function () {
    // "http://" and the service host, put in by the program when it hands this script to a
    // page; empty when the user chose to send nothing to the service host.
    var serviceAddress = '__SERVICE_ADDRESS__';

    // The boundary of the multipart bodies that window.external.getPostBody builds. The site
    // window writes the very same text; the two must not differ.
    var postBodyBoundary = '----------------{8C4D2E7A1F9B3E5D6A0C4B8F2E7D1A9C5B3F}--';

    var notificationSize = 180;

    // Reads a property of the page interface while SSB is built. A page that is not in a site
    // window (or not yet taken over by it) still gets its SSB object; calls that need the
    // window then fail where they are made.
    function readGate(name) {
        try {
            return window.external[name];
        } catch (e) {
            return undefined;
        }
    }

    // The address of an image in a folder of the service host. Without a service host the
    // image is "about:blank", which loads no picture and sends no request anywhere.
    function serviceImage(folder, fileName) {
        if (serviceAddress === '') {
            return 'about:blank';
        }
        return serviceAddress + folder + fileName;
    }

    // Makes a text safe inside a single-quoted script string that stands inside a
    // double-quoted HTML attribute.
    function quoteForHandler(text) {
        return String(text).replace(/\\/g, '\\\\').replace(/'/g, '\\\'')
            .replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
    }

    function simpleNotificationPage(text, link) {
        var folder = '/client/genericNotification/';
        var content = text;
        if (link) {
            content = '<a href="#" onclick="SSB.notification.navigate(\'' +
                quoteForHandler(link) + '\'); return false;">' + text + '</a>';
        }
        return '<html><head><title>Wisplets Notification</title></head>' +
            '<body style="margin:0px; padding:0px; border:0px;">' +
            '<div style="width:100%; overflow:hidden; border:1px solid #002F52;' +
            ' border-top-color:#022E4E; border-right-color:#1A4666;">' +
            '<div style="height:25px; line-height:23px; overflow:hidden;' +
            ' background:url(' + serviceImage(folder, 'titleBackground.gif') + ') repeat-x;' +
            ' border-bottom:1px solid #020A1B;">' +
            '<a href="#" style="float:right; padding:8px;"' +
            ' onclick="SSB.notification.close(); return false;">' +
            '<img src="' + serviceImage(folder, 'x.gif') + '" width="9" height="9"' +
            ' alt="close" border="0" style="display:block;" /></a>' +
            '<img src="' + serviceImage(folder, 'separator.gif') + '" alt="separator"' +
            ' style="float:right;" />' +
            '<img src="' + serviceImage(folder, 'wisplets.gif') + '" width="19" height="25"' +
            ' alt="wisplets" style="float:left; margin-left:10px;" />' +
            '<span style="float:left; margin-left:4px; font-family:Arial; font-size:11px;' +
            ' font-weight:bold; color:#FFFFFF;">Wisplets</span>' +
            '</div>' +
            '<div style="font-family:Arial; padding:10px; overflow:hidden;' +
            ' height:' + (notificationSize - 28) + 'px;' +
            ' background:url(' + serviceImage(folder, 'background.gif') + ') repeat-x;">' +
            content +
            '</div></div></body></html>';
    }

    this.version = readGate('version');
    this.visible = readGate('visible');

    this.prefs = new function () {
        this.setValue = function (key, value) {
            wispletsPrefs.setValue(0, key, value);
        };
        this.getValue = function (key) {
            return wispletsPrefs.getValue(0, key);
        };
        this.clear = function () {
            window.external.setValue(0, '');
        };
        this.pane = new function () {
            this.init = function (prefsPaneObjectsArray) {
                wispletsPrefsPane.init(prefsPaneObjectsArray);
            };
            this.show = function (doc) {
                wispletsPrefsPane.show(doc);
            };
            this.isOpen = function () {
                return wispletsPrefsPane.isOpen();
            };
            this.hasPrefs = function () {
                return wispletsPrefsPane.hasPrefs();
            };
            // A script expression that show() without an argument evaluates to find the
            // document to open the pane in.
            this.documentHandler = 'document';
            // Called without arguments after the user saved the pane.
            this.onSubmit = function () {};
        };
    };

    this.setIcon = function (icon) {
        window.external.setIcon(icon);
    };

    this.notify = function (content, width, height, delay, transparent) {
        if (!transparent) {
            transparent = 'none';
        }
        window.external.notify(content, width, height, delay, transparent);
    };

    this.simpleNotify = function (text, link) {
        SSB.notify(simpleNotificationPage(text, link), notificationSize, notificationSize, 10,
            true);
    };

    this.contextMenu = new function () {
        this.add = function (title, action, disable) {
            return wispletsMenu.add(title, action, disable);
        };
        this.clear = function () {
            wispletsMenu.clear();
        };
    };

    // Deprecated: the older name of SSB.prefs.pane.
    this.prefsPane = new function () {
        this.init = function (prefsPaneObjectsArray) {
            wispletsPrefsPane.init(prefsPaneObjectsArray);
        };
        this.show = function (doc) {
            wispletsPrefsPane.show(doc);
        };
    };

    this.dragDrop = new function () {
        // Called without arguments by the site window after files were dropped on it.
        this.ondrop = function () {};
        this.getPostBody = function (formVars, fileVarNames) {
            return window.external.getPostBody(formVars, fileVarNames);
        };
        this.getContentType = function () {
            return 'multipart/form-data; boundary=' + postBodyBoundary;
        };
    };

    this.ensureVisible = function () {
        window.external.ensureVisible();
    };

    this.console = new function () {
        this.debug = function (msg) {
            wispletsBug.debug(msg);
        };
        this.info = function (msg) {
            wispletsBug.info(msg);
        };
        // Deprecated: its output cannot be switched off.
        this.log = function (msg) {
            wispletsBug.log(msg);
        };
        this.error = function (msg) {
            wispletsBug.error(msg);
        };
        this.init = function (logLevel) {
            wispletsBug.init(logLevel);
        };
        // Writes every stored preference as a debug line: "name : JSON text".
        this.printValues = function () {
            var all = wispletsPrefs.get(0);
            var name;
            for (name in all) {
                if (Object.prototype.hasOwnProperty.call(all, name)) {
                    SSB.console.debug(name + ' : ' + wispletsJSON.stringify(all[name]));
                }
            }
        };
    };
};
