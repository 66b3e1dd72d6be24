/*
    prefsPane.js: the preferences pane that a page can offer its users.

    wispletsPrefsPane builds, inside the page itself, a modal-looking "Preferences" box with
    one row per declared preference and saves the user's choices through SSB.prefs. The box
    lives in an iframe so that the page's own style sheets cannot reach it; a dark shadow
    covers the page while it is open. Pages reach it as SSB.prefs.pane; the site window's
    menu entry "Wisplet Preferences" runs SSB.prefs.pane.show().

    A preference definition is an object with name (the key in the store and the id of the
    row's control), type, title, an optional defVal and, for choice lists, options (member
    names are the stored values, member values the texts shown). Accepted types:
        "bool", "boolean"                   check box, saved as true or false
        "num", "number", "text", "string"   text field, saved as its text
        "select", "options"                 drop-down list, saved as the chosen member name
    Titles and option texts are HTML written by the page's author and are inserted as they
    are; values that end up in attributes are escaped so that a stored text with quotes
    survives a round trip through the pane.
*/
/* global SSB */

var wispletsPrefsPane = (function () {
    // "http://" and the service host, put in by the program when it hands this script to a
    // page; empty when the user chose to send nothing to the service host. Without a host
    // the images are "about:blank" addresses, which load no picture and send no request.
    var serviceAddress = '__SERVICE_ADDRESS__';
    var imageFolder = serviceAddress === '' ? 'about:blank#' :
        serviceAddress + '/client/prefsPane/';

    var definitions = [];
    var isPaneOpen = false;

    // The pane while it is open.
    var targetDoc = null;
    var wrapper = null;
    var frame = null;
    var frameDoc = null;
    var shadow = null;
    var composedText = '';
    var frameWritten = false;
    var triedDomainSource = false;
    var handlersDoc = null;
    var savedStyles = null;

    // The pane's document. Keep the text inside the comment; paneDocumentText() takes it
    // back from this function's source.
    function paneDocumentTemplate() {/*<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">
<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="en" lang="en" style="border:0px; overflow:hidden;">
<head>
<title>Generic Notification</title>
<style type="text/css">
body { padding: 0px; margin: 0px; border: 0px; }
.clearfix:after { content: "."; display: block; height: 0px; clear: both; visibility: hidden; }
.clearfix { zoom: 1; }
.clear { clear: both; height: 0px; overflow: hidden; }
#prefsPane {
    border: 1px solid;
    border-color: #022E4E #032B48 #002F52 #062941;
    float: left;
    filter: progid:DXImageTransform.Microsoft.gradient(GradientType=0, startColorstr='#6E24C0DD', endColorstr='#00FFFFFF');
    background-image: linear-gradient(to bottom, rgba(36, 192, 221, 0.43), rgba(255, 255, 255, 0));
}
#title {
    position: relative;
    background: url(__URL__titleBackground.gif) repeat-x;
    border-bottom: 1px solid #020A1B;
}
#wispletsLogo {
    float: left;
    width: 16px;
    height: 22px;
    margin: 6px 7px 6px 10px;
    filter: progid:DXImageTransform.Microsoft.AlphaImageLoader(src='__URL__wisplets.png', sizingMethod='crop');
}
#titleText {
    float: left;
    font-family: Arial;
    font-size: 12px;
    font-weight: bold;
    color: #FFFFFF;
    line-height: 34px;
    margin-right: 42px;
}
#separator {
    position: absolute;
    top: 0px;
    right: 34px;
    width: 2px;
    height: 34px;
}
#closeButton {
    position: absolute;
    top: 0px;
    right: 0px;
    width: 13px;
    height: 13px;
    margin: 11px 11px 10px 10px;
    cursor: pointer;
    cursor: hand;
    filter: progid:DXImageTransform.Microsoft.AlphaImageLoader(src='__URL__x.png', sizingMethod='crop');
}
:root #wispletsLogo { filter: none; background: url(__URL__wisplets.png) no-repeat; }
:root #closeButton { filter: none; background: url(__URL__x.png) no-repeat; }
#prefsPaneBody { border-top: 1px solid #778F9A; padding: 30px; }
#prefsPaneForm { text-align: right; padding: 0px; margin: 0px; }
.inputRow { margin-bottom: 10px; }
.inputRow label { font-family: Arial; font-size: 14px; color: #08263B; margin-right: 13px; }
.inputRow input, .inputRow select { padding: 0px; margin: 0px; }
.inputRow .textInput { width: 196px; }
.inputRow select { width: 200px; }
.inputRow .checkbox { width: 13px; height: 20px; margin-right: 187px; }
#controlButtons { width: 200px; margin: 15px 0px 0px auto; direction: rtl; }
#save {
    float: left;
    width: 100px;
    height: 24px;
    background: #1FAFBA;
    border: 1px solid #22BFDC;
    color: #FFFFFF;
    font-family: Arial;
    font-size: 12px;
    font-weight: bold;
}
#cancel { font-family: Arial; font-size: 12px; line-height: 24px; color: #CC3300; }
</style>
</head>
<body>
<div id="prefsPane" class="clearfix">
<div id="title">
<div id="wispletsLogo"></div>
<span id="titleText">Preferences</span>
<img id="separator" src="__URL__separator.gif" alt="" />
<div id="closeButton"></div>
<div class="clear"></div>
</div>
<div id="prefsPaneBody">
<form id="prefsPaneForm" action="#" onsubmit="return false;">
__INPUTS__
<div id="controlButtons" class="clearfix">
<input type="submit" id="save" value="Save Settings" />
<a id="cancel" href="#">Cancel</a>
</div>
</form>
</div>
</div>
</body>
</html>
*/}

    function paneDocumentText() {
        var source = String(paneDocumentTemplate);
        return source.substring(source.indexOf('/*') + 2, source.lastIndexOf('*/'));
    }

    function listen(target, type, handler) {
        if (target.addEventListener) {
            target.addEventListener(type, handler, false);
        } else if (target.attachEvent) {
            target.attachEvent('on' + type, handler);
        }
    }

    function cancelEvent(event) {
        if (!event) {
            return;
        }
        if (event.preventDefault) {
            event.preventDefault();
        } else {
            event.returnValue = false;
        }
    }

    // Evaluated in a function of its own so that the expression sees no local names of the
    // pane besides its own text.
    function evaluateDocumentHandler(expression) {
        return eval(expression);
    }

    function escapeAttribute(value) {
        return String(value).replace(/&/g, '&amp;').replace(/"/g, '&quot;')
            .replace(/</g, '&lt;').replace(/>/g, '&gt;');
    }

    function controlKind(type) {
        switch (type) {
        case 'bool':
        case 'boolean':
            return 'checkbox';
        case 'num':
        case 'number':
        case 'text':
        case 'string':
            return 'text';
        case 'select':
        case 'options':
            return 'select';
        default:
            return '';
        }
    }

    function isComplete(definition) {
        return Boolean(definition && definition.type && definition.name && definition.title);
    }

    function hasControl(definition) {
        return isComplete(definition) && controlKind(definition.type) !== '';
    }

    function checkBoxHtml(definition, stored, hasStored) {
        var name = escapeAttribute(definition.name);
        var checked = hasStored ? stored == true : definition.defVal == true;
        return '<input class="checkbox" type="checkbox" id="' + name + '" name="' + name +
            '" value="1"' + (checked ? ' checked="checked"' : '') + ' />';
    }

    function textFieldHtml(definition, stored, hasStored) {
        var name = escapeAttribute(definition.name);
        var value = '';
        if (hasStored) {
            value = stored;
        } else if (definition.defVal) {
            value = definition.defVal;
        }
        return '<input class="textInput" type="text" name="' + name + '" id="' + name +
            '" value="' + escapeAttribute(value) + '" />';
    }

    function choiceListHtml(definition, stored, hasStored) {
        var name = escapeAttribute(definition.name);
        var wanted = hasStored ? stored : definition.defVal;
        var options = definition.options || {};
        var html = '<select name="' + name + '" id="' + name + '">';
        var selectedOne = false;
        var member;
        var selected;
        for (member in options) {
            if (Object.prototype.hasOwnProperty.call(options, member)) {
                selected = !selectedOne && member == wanted;
                selectedOne = selectedOne || selected;
                html += '<option value="' + escapeAttribute(member) + '"' +
                    (selected ? ' selected="selected"' : '') + '>' + options[member] +
                    '</option>';
            }
        }
        return html + '</select>';
    }

    function rowHtml(definition) {
        var kind = controlKind(definition.type);
        var stored = SSB.prefs.getValue(definition.name);
        var hasStored = stored !== null;
        var control;
        if (kind === 'checkbox') {
            control = checkBoxHtml(definition, stored, hasStored);
        } else if (kind === 'text') {
            control = textFieldHtml(definition, stored, hasStored);
        } else {
            control = choiceListHtml(definition, stored, hasStored);
        }
        return '<div class="inputRow"><label for="' + escapeAttribute(definition.name) + '">' +
            definition.title + '</label>' + control + '</div>\n';
    }

    function rowsHtml() {
        var rows = '';
        var definition;
        var i;
        for (i = 0; i < definitions.length; i += 1) {
            definition = definitions[i];
            if (!isComplete(definition)) {
                SSB.console.error('SSB.prefs.pane.init: preference missing definition');
                SSB.console.error(definition);
            } else if (controlKind(definition.type) !== '') {
                rows += rowHtml(definition);
            }
        }
        return rows;
    }

    // The template with the image folder and the rows put in. The rows are spliced in by
    // position, not with String.replace, whose replacement text would treat "$" specially.
    function composePaneText() {
        var text = paneDocumentText().split('__URL__').join(imageFolder);
        var at = text.indexOf('__INPUTS__');
        if (at < 0) {
            return text;
        }
        return text.substring(0, at) + rowsHtml() + text.substring(at + '__INPUTS__'.length);
    }

    function removeElement(element) {
        if (element && element.parentNode) {
            element.parentNode.removeChild(element);
        }
    }

    function closePane() {
        var root;
        var body;
        var view;
        removeElement(wrapper);
        removeElement(shadow);
        isPaneOpen = false;
        if (savedStyles) {
            root = targetDoc.documentElement;
            body = targetDoc.body;
            root.style.overflow = savedStyles.rootOverflow;
            root.style.height = savedStyles.rootHeight;
            body.style.overflow = savedStyles.bodyOverflow;
            body.style.height = savedStyles.bodyHeight;
            view = targetView();
            if (view && view.scrollTo) {
                view.scrollTo(savedStyles.scrollLeft, savedStyles.scrollTop);
            }
        }
        targetDoc = null;
        wrapper = null;
        frame = null;
        frameDoc = null;
        shadow = null;
        handlersDoc = null;
        savedStyles = null;
    }

    // Every value is stored with its own round trip through SSB.prefs, so a value that
    // cannot be stored does not keep the others from being written before it.
    function savePane() {
        var definition;
        var control;
        var i;
        for (i = 0; i < definitions.length; i += 1) {
            definition = definitions[i];
            if (hasControl(definition)) {
                control = frameDoc.getElementById(definition.name);
                if (control) {
                    SSB.prefs.setValue(definition.name,
                        controlKind(definition.type) === 'checkbox' ? control.checked :
                            control.value);
                }
            }
        }
        closePane();
        SSB.prefs.pane.onSubmit();
    }

    function attachPaneHandlers() {
        var save = frameDoc.getElementById('save');
        var cancel = frameDoc.getElementById('cancel');
        var closeButton = frameDoc.getElementById('closeButton');
        handlersDoc = frameDoc;
        listen(save, 'click', function (event) {
            cancelEvent(event);
            savePane();
            return false;
        });
        listen(cancel, 'click', function (event) {
            cancelEvent(event);
            closePane();
            return false;
        });
        listen(closeButton, 'click', function (event) {
            cancelEvent(event);
            closePane();
            return false;
        });
    }

    // The window of the document the pane is shown in, where the browser tells it.
    function targetView() {
        return targetDoc.defaultView || targetDoc.parentWindow || null;
    }

    // How far the view is scrolled. The window's own offset is the one figure that is right
    // in every mode; once the overflow is hidden, neither element reports the view's scroll
    // in quirks mode. Browsers without it scroll the root element, or the body in quirks
    // mode.
    function viewScroll(root, body, windowOffset, elementOffset) {
        var view = targetView();
        if (view && typeof view[windowOffset] === 'number') {
            return view[windowOffset];
        }
        return root[elementOffset] || body[elementOffset] || 0;
    }

    // Half of `size`, but no more than half of `room`: the offset from the middle of the
    // visible area that keeps the box's near edge inside it.
    function halfWithin(size, room) {
        return Math.round(Math.min(size, room) / 2);
    }

    // Sizes the frame to the box, takes the page's scroll bars away and puts the box in the
    // middle of the visible area, over a shadow. It may run more than once for one opening
    // (the body can report "complete" after the pane was placed at once), so the page's
    // own styles are remembered only the first time and the shadow is made only once.
    function placePane() {
        var paneBox = frameDoc.getElementById('prefsPane');
        var root = targetDoc.documentElement;
        var body = targetDoc.body;
        var visibleHeight;
        var visibleWidth;
        var scrollTop;
        var scrollLeft;

        frame.style.width = paneBox.offsetWidth + 'px';
        frame.style.height = paneBox.offsetHeight + 'px';

        if (!savedStyles) {
            // Hiding the overflow shortens the page to the view, which scrolls it back to
            // the top; the position is remembered to be given back on closing.
            savedStyles = {
                rootOverflow: root.style.overflow,
                rootHeight: root.style.height,
                bodyOverflow: body.style.overflow,
                bodyHeight: body.style.height,
                scrollTop: viewScroll(root, body, 'pageYOffset', 'scrollTop'),
                scrollLeft: viewScroll(root, body, 'pageXOffset', 'scrollLeft')
            };
        }
        root.style.overflow = 'hidden';
        root.style.height = '100%';
        body.style.overflow = 'hidden';
        body.style.height = '100%';

        visibleHeight = root.clientHeight || body.clientHeight;
        visibleWidth = root.clientWidth || body.clientWidth;
        scrollTop = viewScroll(root, body, 'pageYOffset', 'scrollTop');
        scrollLeft = viewScroll(root, body, 'pageXOffset', 'scrollLeft');
        wrapper.style.top = (scrollTop + visibleHeight / 2) + 'px';
        wrapper.style.left = (scrollLeft + visibleWidth / 2) + 'px';
        // The frame's "-50%" offsets only work where the browser resolves a percentage top
        // against the wrapping block's automatic height; standards-following engines treat
        // it as 0 and the box would hang from the middle of the view. Pixel offsets of half
        // the box centre it everywhere, and a box larger than the view is held at the view's
        // top (and left) edge so that its title bar and first rows stay visible.
        frame.style.top = -halfWithin(paneBox.offsetHeight, visibleHeight) + 'px';
        frame.style.left = -halfWithin(paneBox.offsetWidth, visibleWidth) + 'px';

        if (!shadow) {
            shadow = targetDoc.createElement('div');
            shadow.style.position = 'absolute';
            shadow.style.width = '100%';
            shadow.style.height = '100%';
            shadow.style.zIndex = '99999';
            shadow.style.backgroundColor = '#000000';
            shadow.style.filter = 'alpha(opacity=65)';
            shadow.style.opacity = '0.65';
            body.appendChild(shadow);
        }
        shadow.style.top = scrollTop + 'px';
        shadow.style.left = scrollLeft + 'px';

        if (handlersDoc !== frameDoc) {
            attachPaneHandlers();
        }
    }

    function isBodyComplete(body) {
        // Only Internet Explorer gives elements a ready state; elsewhere the text written
        // into the frame is laid out as soon as it is read.
        return typeof body.readyState !== 'string' || body.readyState === 'complete';
    }

    function writeFrame() {
        var doc = frame.contentWindow.document;
        doc.open();
        doc.write(composedText);
        doc.close();
        frameDoc = doc;
        frameWritten = true;
    }

    function onFrameComplete() {
        var body;
        if (!frame || frameWritten) {
            return;
        }
        if (typeof frame.readyState === 'string' && frame.readyState !== 'complete') {
            return;
        }
        try {
            writeFrame();
        } catch (e) {
            SSB.console.info(e.name + ': ' + e.message);
            if (!triedDomainSource) {
                triedDomainSource = true;
                SSB.console.info('The prefsPane iframe can not be loaded because of domain ' +
                    'restrictions.');
                SSB.console.info('Setting iframe.src to the document domain: ' +
                    targetDoc.domain);
                frame.src = targetDoc.domain;
            }
            return;
        }
        try {
            body = frameDoc.body;
            if (isBodyComplete(body)) {
                placePane();
            }
            listen(body, 'readystatechange', function () {
                if (frameDoc && body.readyState === 'complete') {
                    placePane();
                }
            });
        } catch (e2) {
            SSB.console.error('Wisplet script error in positionPrefsPane(): ' + e2.name +
                ' - ' + e2.message);
        }
    }

    function createPane(doc) {
        targetDoc = doc;
        composedText = composePaneText();
        frameWritten = false;
        triedDomainSource = false;

        wrapper = doc.createElement('div');
        wrapper.style.position = 'absolute';
        wrapper.style.top = '-10000px';
        wrapper.style.left = '-10000px';
        wrapper.style.zIndex = '100000';

        frame = doc.createElement('iframe');
        frame.setAttribute('frameBorder', '0');
        frame.frameBorder = '0';
        frame.style.position = 'relative';
        frame.style.top = '-50%';
        frame.style.left = '-50%';
        frame.style.width = '800px';
        frame.style.height = '600px';
        frame.style.borderWidth = '0px';
        frame.style.borderStyle = 'none';
        // Internet Explorer reports the frame's ready state; other browsers send load.
        listen(frame, 'readystatechange', onFrameComplete);
        listen(frame, 'load', onFrameComplete);

        wrapper.appendChild(frame);
        doc.body.appendChild(wrapper);
    }

    return {
        // Keeps the caller's array as the definitions and stores each default that has no
        // stored value yet.
        init: function (aPrefs) {
            var definition;
            var i;
            definitions = aPrefs || [];
            for (i = 0; i < definitions.length; i += 1) {
                definition = definitions[i];
                if (definition && definition.name !== undefined &&
                        definition.defVal !== undefined &&
                        SSB.prefs.getValue(definition.name) === null) {
                    SSB.prefs.setValue(definition.name, definition.defVal);
                }
            }
        },

        hasPrefs: function () {
            return definitions.length > 0;
        },

        isOpen: function () {
            return isPaneOpen;
        },

        show: function (aDoc) {
            var doc = aDoc;
            if (isPaneOpen) {
                return;
            }
            if (!doc) {
                SSB.console.info('SSB.prefs.pane.show: missing document argument. root ' +
                    'document will be used. Use SSB.prefs.pane.show(otherDocumentNode) to ' +
                    'show the prefs.pane dialog box in other document than the root one.');
                doc = evaluateDocumentHandler(SSB.prefs.pane.documentHandler);
            }
            createPane(doc);
            isPaneOpen = true;
        }
    };
}());
