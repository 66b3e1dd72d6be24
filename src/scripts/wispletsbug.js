/*
    wispletsbug.js: WispletsBug, Version 0.5.2, the debug console of Wisplets pages.

    wispletsBug opens a browser window of its own ("about:blank", which the site window
    serves with a window that gets no page scripts) with three tabs:
        Console  a command line that evaluates script in the page's global scope
        Logger   messages with a level filter and the time since the page loaded
        HTML     a folding tree of the page's document with a style inspector
    Pages reach it as SSB.console; the site window's menu entry "Open Debug console" runs
    SSB.console.init('debug').

    Levels, from quiet to verbose: "off", "log", "error", "info", "debug". A message is
    written when the current level is at least as verbose as the message's. The level starts
    as "off"; log() lifts "off" to "log", so its output always shows.

    All state lives in the page: a new page starts with level "off", no window reference,
    an empty history and a new start time. The window outlives the page and is reused (and
    rewritten) by name.
*/

var wispletsBug = (function () {
    var commandPrefix = '>>> ';
    var commandLineHeight = '18px';
    // The fold images are small GIFs kept in the script, so the console needs no image host.
    var unfoldImage = 'data:image/gif;base64,R0lGODlhCQAJAIEAAP///wAAAICAgP///ywAAAAACQAJ' +
        'AAACL5QoUaJEiQABAoQoEGBAgBIBIgQIUWDChAElAkQIEKJAgAEBSgQIECBEiRIlSlQBADs=';
    var foldImage = 'data:image/gif;base64,R0lGODlhCQAJAIEAAP///wAAAICAgP///ywAAAAACQAJ' +
        'AAACL5QoUaJEiQABAoQoECBAgBIBAgQIUWDChAElAgQIEKJAgAABSgQIECBEiRIlSlQBADs=';
    var foldImageSize = '9px';
    var windowName = 'WispletsBug';
    var windowFeatures = 'menubar=no,resizable=yes,scrollbars=no,height=600,width=800';

    var levels = {off: 0, log: 1, error: 2, info: 3, debug: 4};

    var startTime = new Date().getTime();
    var consoleWindow = null;
    var consoleDoc = null;
    var commandLine = null;
    var commandLineForm = null;
    var leftContainer = null;
    var consolePane = null;
    var loggerPane = null;
    var htmlPane = null;
    var currentTab = null;
    var logLevel = 'off';
    var records = [];
    var current = 0;

    function style(def, posVal, desc) {
        return {def: def, posVal: posVal, desc: desc};
    }

    var lengthValues = ['auto', 'length', 'percentage'];
    var borderStyles = ['none', 'dotted', 'dashed', 'solid', 'double', 'groove', 'ridge',
        'inset', 'outset', 'hidden'];
    var borderWidths = ['medium', 'thin', 'thick', 'length'];
    var colours = ['#000000', 'color name', '#RRGGBB', 'rgb(r, g, b)', 'transparent'];
    var breaks = ['auto', 'always', 'avoid', 'left', 'right'];
    var overflows = ['visible', 'hidden', 'scroll', 'auto'];

    // The style inspector lists a property only when it is in this table and its value
    // differs from the default here. Only def is consulted; posVal and desc document the
    // property for whoever reads this table.
    var defaultStyles = {
        accelerator: style('false', ['false', 'true'],
            'Whether the element shows an accelerator key.'),
        backgroundAttachment: style('scroll', ['scroll', 'fixed'],
            'Whether the background image scrolls with the content.'),
        backgroundColor: style('transparent', colours, 'The colour behind the content.'),
        backgroundImage: style('none', ['none', 'url(address)'],
            'The image behind the content.'),
        backgroundPositionX: style('0%', ['length', 'percentage', 'left', 'center', 'right'],
            'The horizontal position of the background image.'),
        backgroundPositionY: style('0%', ['length', 'percentage', 'top', 'center', 'bottom'],
            'The vertical position of the background image.'),
        backgroundRepeat: style('repeat', ['repeat', 'no-repeat', 'repeat-x', 'repeat-y'],
            'How the background image is repeated.'),
        behavior: style('', ['url(address)'], 'The behaviours attached to the element.'),
        borderBottomColor: style('#000000', colours, 'The colour of the bottom border.'),
        borderBottomStyle: style('none', borderStyles, 'The style of the bottom border.'),
        borderBottomWidth: style('medium', borderWidths, 'The width of the bottom border.'),
        borderCollapse: style('separate', ['separate', 'collapse'],
            'Whether the borders of table cells are joined.'),
        borderColor: style('#000000', colours, 'The colour of all four borders.'),
        borderLeftColor: style('#000000', colours, 'The colour of the left border.'),
        borderLeftStyle: style('none', borderStyles, 'The style of the left border.'),
        borderLeftWidth: style('medium', borderWidths, 'The width of the left border.'),
        borderRightColor: style('#000000', colours, 'The colour of the right border.'),
        borderRightStyle: style('none', borderStyles, 'The style of the right border.'),
        borderRightWidth: style('medium', borderWidths, 'The width of the right border.'),
        borderSpacing: style('', ['length'], 'The distance between the borders of cells.'),
        borderStyle: style('none', borderStyles, 'The style of all four borders.'),
        borderTopColor: style('#000000', colours, 'The colour of the top border.'),
        borderTopStyle: style('none', borderStyles, 'The style of the top border.'),
        borderTopWidth: style('medium', borderWidths, 'The width of the top border.'),
        borderWidth: style('medium', borderWidths, 'The width of all four borders.'),
        bottom: style('auto', lengthValues,
            'The distance of a positioned element from the bottom.'),
        captionSide: style('', ['top', 'bottom', 'left', 'right'],
            'Where the caption of a table is placed.'),
        clear: style('none', ['none', 'left', 'right', 'both'],
            'Which sides may not touch floating elements.'),
        clipLeft: style('auto', ['auto', 'length'], 'The left edge of the clipping area.'),
        clipRight: style('auto', ['auto', 'length'], 'The right edge of the clipping area.'),
        clipTop: style('auto', ['auto', 'length'], 'The top edge of the clipping area.'),
        color: style('#000000', colours, 'The colour of the text.'),
        content: style('', ['string', 'url(address)', 'counter', 'attr(name)'],
            'The text generated before or after the element.'),
        cursor: style('auto', ['auto', 'default', 'hand', 'pointer', 'text', 'wait', 'help',
            'move', 'crosshair', 'url(address)'], 'The shape of the mouse pointer.'),
        direction: style('ltr', ['ltr', 'rtl', 'inherit'], 'The direction of the text.'),
        display: style('inline', ['inline', 'block', 'none', 'inline-block', 'list-item',
            'table', 'table-cell', 'table-row'], 'How the element takes part in the layout.'),
        fontFamily: style('David', ['family name', 'generic family'],
            'The typefaces of the text.'),
        fontSize: style('medium', ['xx-small', 'x-small', 'small', 'medium', 'large',
            'x-large', 'xx-large', 'larger', 'smaller', 'length', 'percentage'],
            'The size of the text.'),
        fontStyle: style('normal', ['normal', 'italic', 'oblique'],
            'Whether the text is italic.'),
        fontVariant: style('normal', ['normal', 'small-caps'],
            'Whether the text is set in small capitals.'),
        fontWeight: style('400', ['normal', 'bold', 'bolder', 'lighter', '100', '200', '300',
            '400', '500', '600', '700', '800', '900'], 'The weight of the text.'),
        hasLayout: style('false', ['false', 'true'],
            'Whether the element lays out its own content.'),
        height: style('auto', lengthValues, 'The height of the element.'),
        imeMode: style('', ['auto', 'active', 'inactive', 'disabled'],
            'The state of the input method editor.'),
        layoutFlow: style('horizontal', ['horizontal', 'vertical-ideographic'],
            'The direction and flow of the content.'),
        layoutGridChar: style('none', ['none', 'auto', 'length', 'percentage'],
            'The size of the character grid.'),
        layoutGridLine: style('none', ['none', 'auto', 'length', 'percentage'],
            'The distance between the lines of the grid.'),
        layoutGridMode: style('both', ['both', 'none', 'line', 'char'],
            'Which dimensions the text grid has.'),
        layoutGridType: style('loose', ['loose', 'strict', 'fixed'],
            'The kind of grid used for the text.'),
        left: style('auto', lengthValues, 'The distance of a positioned element from the left.'),
        letterSpacing: style('normal', ['normal', 'length'],
            'Additional space between characters.'),
        lineBreak: style('normal', ['normal', 'strict'],
            'The line breaking rules for Japanese text.'),
        lineHeight: style('normal', ['normal', 'number', 'length', 'percentage'],
            'The distance between lines of text.'),
        listStyleImage: style('none', ['none', 'url(address)'],
            'The image used as the marker of list items.'),
        listStylePosition: style('outside', ['outside', 'inside'],
            'Where the marker of list items is placed.'),
        listStyleType: style('disc', ['disc', 'circle', 'square', 'decimal', 'lower-roman',
            'upper-roman', 'lower-alpha', 'upper-alpha', 'none'],
            'The kind of marker of list items.'),
        margin: style('auto', lengthValues, 'The margins on all four sides.'),
        marginBottom: style('auto', lengthValues, 'The bottom margin.'),
        marginLeft: style('auto', lengthValues, 'The left margin.'),
        marginRight: style('auto', lengthValues, 'The right margin.'),
        marginTop: style('auto', lengthValues, 'The top margin.'),
        maxHeight: style('auto', ['none', 'length', 'percentage'],
            'The largest height of the element.'),
        maxWidth: style('auto', ['none', 'length', 'percentage'],
            'The largest width of the element.'),
        minHeight: style('auto', ['length', 'percentage'],
            'The smallest height of the element.'),
        minWidth: style('auto', ['length', 'percentage'],
            'The smallest width of the element.'),
        msInterpolationMode: style('', ['nearest-neighbor', 'bicubic'],
            'How images are scaled.'),
        orphans: style('0', ['number'],
            'The fewest lines of a paragraph left at the bottom of a page.'),
        outline: style('none medium', ['color style width'],
            'The line drawn around the element.'),
        outlineColor: style('invert', colours.concat(['invert']), 'The colour of the outline.'),
        outlineStyle: style('none', borderStyles, 'The style of the outline.'),
        outlineWidth: style('medium', borderWidths, 'The width of the outline.'),
        overflow: style('visible', overflows, 'What happens to content that does not fit.'),
        overflowX: style('visible', overflows,
            'What happens to content that is too wide.'),
        overflowY: style('visible', overflows,
            'What happens to content that is too high.'),
        padding: style('0px', ['length', 'percentage'], 'The padding on all four sides.'),
        paddingBottom: style('0px', ['length', 'percentage'], 'The bottom padding.'),
        paddingLeft: style('0px', ['length', 'percentage'], 'The left padding.'),
        paddingRight: style('0px', ['length', 'percentage'], 'The right padding.'),
        paddingTop: style('0px', ['length', 'percentage'], 'The top padding.'),
        pageBreakAfter: style('auto', breaks, 'Whether a page break follows the element.'),
        pageBreakBefore: style('auto', breaks,
            'Whether a page break comes before the element.'),
        pageBreakInside: style('auto', ['auto', 'avoid'],
            'Whether a page break may fall inside the element.'),
        position: style('static', ['static', 'relative', 'absolute', 'fixed'],
            'How the element is positioned.'),
        right: style('auto', lengthValues,
            'The distance of a positioned element from the right.')
    };

    // The console document. Keep the text inside the comment; consoleDocumentText() takes
    // it back from this function's source.
    function consoleDocumentTemplate() {/*<html>
<head>
<title>WispletsBug</title>
<style type="text/css">
body {
    margin: 0px;
    border: 0px;
    padding: 21px 0px 18px 0px;
    background-color: #FFFFFF;
    overflow: hidden;
    font-family: Arial;
    font-size: 14px;
}
#toolbar {
    position: absolute;
    top: 0px;
    left: 0px;
    width: 100%;
    height: 21px;
    background-color: ButtonFace;
    border-bottom: 1px solid ButtonShadow;
}
#toolbar a {
    float: left;
    margin-left: 10px;
    padding: 0px 3px;
    line-height: 21px;
    color: #000000;
    text-decoration: none;
}
#toolbar a:hover { background-color: ButtonHighlight; }
#leftContainer {
    display: none;
    float: left;
    width: 250px;
    height: 100%;
    overflow: auto;
    border-right: 5px ridge;
}
#mainContainer { height: 100%; overflow: hidden; }
#console, #logger, #html { width: 100%; height: 100%; overflow: auto; }
#logger { font-family: monospace; }
#logger, #html { display: none; }
#commandLineForm {
    position: absolute;
    bottom: 0px;
    left: 0px;
    width: 100%;
    height: 18px;
    margin: 0px;
    padding: 0px;
    border-top: 1px solid ButtonShadow;
}
#commandLine { width: 100%; height: 18px; border: 0px; padding: 0px; margin: 0px; }
.tagContainer { margin-left: 25px; font-family: "Courier New"; font-size: 12px; }
.unfolder { background-color: #C0C0C0; margin-left: -15px; margin-right: 6px; cursor: pointer; }
.tagWithChilds, .tagWithoutChilds, .closureTag { color: #0000FF; cursor: pointer; }
.attributeName { color: #FF0000; }
.attributeEquals { color: #000000; }
.attributeValue { color: #8000FF; }
</style>
</head>
<body>
<div id="toolbar">
<a id="consoleTabButton" href="#">Console</a>
<a id="loggerTabButton" href="#">Logger</a>
<a id="htmlTabButton" href="#">HTML</a>
</div>
<div id="leftContainer"></div>
<div id="mainContainer">
<div id="console"></div>
<div id="logger"></div>
<div id="html"></div>
</div>
<form id="commandLineForm" action="javascript:void(0);">
<input type="text" id="commandLine" autocomplete="off" />
</form>
</body>
</html>
*/}

    function consoleDocumentText() {
        var source = String(consoleDocumentTemplate);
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

    function hasLevel(name) {
        return Object.prototype.hasOwnProperty.call(levels, name);
    }

    function show(element, visible) {
        element.style.display = visible ? 'block' : 'none';
    }

    function writeLine(pane, text) {
        var line = consoleDoc.createElement('div');
        line.appendChild(consoleDoc.createTextNode(text));
        pane.appendChild(line);
        if (pane === currentTab) {
            pane.scrollTop = pane.scrollHeight;
        }
    }

    function switchTab(pane) {
        if (pane === currentTab) {
            return;
        }
        if (currentTab === consolePane) {
            consoleDoc.body.style.paddingBottom = '0px';
            show(commandLineForm, false);
        }
        if (pane === consolePane) {
            consoleDoc.body.style.paddingBottom = commandLineHeight;
            show(commandLineForm, true);
        }
        if (currentTab === htmlPane) {
            show(leftContainer, false);
        }
        if (pane === htmlPane) {
            show(leftContainer, true);
        }
        show(currentTab, false);
        show(pane, true);
        currentTab = pane;
    }

    // Runs the command in the page's global scope through a "javascript:" address, so that
    // it sees the page's names and its var statements define page globals. The command is
    // put inside a single-quoted string: backslashes and quotes are escaped for the string,
    // and "%" for the address, whose escapes the browser decodes before running it.
    function runCommand(command) {
        var quoted = command.replace(/\\/g, '\\\\').replace(/'/g, '\\\'').replace(/%/g, '%25');
        window.location.href = 'javascript:' + 'wispletsBug.writeToCmd(eval(\'' + quoted +
            '\')); void(0);';
    }

    function onCommandSubmit(event) {
        var command = commandLine.value;
        cancelEvent(event);
        if (!command) {
            return false;
        }
        records.push(command);
        current = records.length;
        commandLine.value = '';
        writeLine(consolePane, commandPrefix + command);
        try {
            runCommand(command);
        } catch (e) {
            writeLine(consolePane, e.name + ': ' + e.message);
        }
        return false;
    }

    function onCommandKeyDown(event) {
        var e = event || window.event;
        var count = records.length;
        if (e.keyCode === 38) {
            cancelEvent(e);
            if (current > 0) {
                commandLine.value = records[current - 1];
                current -= 1;
            }
        } else if (e.keyCode === 40) {
            cancelEvent(e);
            if (current + 1 < count) {
                commandLine.value = records[current + 1];
                current += 1;
            } else if (current + 1 === count) {
                commandLine.value = '';
                current += 1;
            } else {
                commandLine.value = '';
            }
        }
    }

    function currentStyleOf(element) {
        var view = element.ownerDocument.defaultView;
        if (view && view.getComputedStyle) {
            return view.getComputedStyle(element, null);
        }
        return element.currentStyle;
    }

    // Lists the properties of the table whose current value differs from the default.
    function showStyle(element) {
        var computed = currentStyleOf(element);
        var name;
        var value;
        while (leftContainer.firstChild) {
            leftContainer.removeChild(leftContainer.firstChild);
        }
        if (!computed) {
            return;
        }
        for (name in defaultStyles) {
            if (Object.prototype.hasOwnProperty.call(defaultStyles, name)) {
                value = computed[name];
                if (value !== undefined && value !== null && value != defaultStyles[name].def) {
                    leftContainer.appendChild(consoleDoc.createTextNode(name + ': ' + value));
                    leftContainer.appendChild(consoleDoc.createElement('br'));
                }
            }
        }
    }

    function span(className, text) {
        var element = consoleDoc.createElement('span');
        element.className = className;
        element.appendChild(consoleDoc.createTextNode(text));
        return element;
    }

    function isFrame(name) {
        return name === 'frame' || name === 'iframe';
    }

    function isFilled(node, name) {
        var i;
        var type;
        for (i = 0; i < node.childNodes.length; i += 1) {
            type = node.childNodes[i].nodeType;
            if (type === 1 || type === 3) {
                return true;
            }
        }
        return isFrame(name);
    }

    // The opening tag, built from text nodes so that nothing of the page is read as HTML.
    function tagText(node, name, className, ending) {
        var tag = span(className, '<' + name);
        var attributes = node.attributes || [];
        var attribute;
        var value;
        var i;
        for (i = 0; i < attributes.length; i += 1) {
            attribute = attributes[i];
            value = attribute.nodeValue;
            if (value !== null && value !== undefined && String(value) !== '' &&
                    attribute.nodeName !== 'contentEditable') {
                tag.appendChild(consoleDoc.createTextNode(' '));
                tag.appendChild(span('attributeName', attribute.nodeName));
                tag.appendChild(span('attributeEquals', '='));
                tag.appendChild(span('attributeValue', '"' + value + '"'));
            }
        }
        tag.appendChild(consoleDoc.createTextNode(ending));
        listen(tag, 'click', function () {
            showStyle(node);
        });
        return tag;
    }

    // The nodes shown below an element: its children, or for a frame without children the
    // root element of the frame's document (which throws for a frame of another domain).
    function childrenToShow(node, name) {
        var list = [];
        var i;
        if (node.childNodes.length === 0 && isFrame(name)) {
            list.push(node.contentWindow.document.documentElement);
            return list;
        }
        for (i = 0; i < node.childNodes.length; i += 1) {
            list.push(node.childNodes[i]);
        }
        return list;
    }

    function addFoldableRow(row, node, name) {
        var image = consoleDoc.createElement('img');
        var childArea = null;
        var closingTag = null;
        var unfolded = false;

        image.src = unfoldImage;
        image.className = 'unfolder';
        image.alt = 'unfold';
        image.style.width = foldImageSize;
        image.style.height = foldImageSize;
        row.appendChild(image);
        row.appendChild(tagText(node, name, 'tagWithChilds', '>'));

        function unfold() {
            var children;
            var i;
            if (!childArea) {
                children = childrenToShow(node, name);
                childArea = consoleDoc.createElement('div');
                for (i = 0; i < children.length; i += 1) {
                    addRow(childArea, children[i]);
                }
                closingTag = span('closureTag', '</' + name + '>');
                row.appendChild(childArea);
                row.appendChild(closingTag);
            }
            show(childArea, true);
            closingTag.style.display = '';
            image.src = foldImage;
            image.alt = 'enfold';
            unfolded = true;
        }

        function fold() {
            show(childArea, false);
            closingTag.style.display = 'none';
            image.src = unfoldImage;
            image.alt = 'unfold';
            unfolded = false;
        }

        listen(image, 'click', function () {
            if (unfolded) {
                fold();
            } else {
                unfold();
            }
        });
        return unfold;
    }

    // Appends the row of one node to parentArea. Returns the function that unfolds the
    // row, or null for rows that do not fold.
    function addRow(parentArea, node) {
        var row;
        var name;
        var unfold = null;
        if (!node || (node.nodeType !== 1 && node.nodeType !== 3)) {
            return null;
        }
        row = consoleDoc.createElement('div');
        row.className = 'tagContainer';
        if (node.nodeType === 3) {
            row.appendChild(consoleDoc.createTextNode(node.nodeValue));
        } else {
            name = node.nodeName.toLowerCase();
            if (!isFilled(node, name)) {
                row.appendChild(tagText(node, name, 'tagWithoutChilds', '/>'));
            } else if (node.childNodes.length === 1 && node.childNodes[0].nodeType === 3) {
                row.appendChild(tagText(node, name, 'tagWithChilds', '>'));
                row.appendChild(consoleDoc.createTextNode(node.childNodes[0].nodeValue));
                row.appendChild(span('closureTag', '</' + name + '>'));
            } else {
                unfold = addFoldableRow(row, node, name);
            }
        }
        parentArea.appendChild(row);
        return unfold;
    }

    function buildTree() {
        var unfoldRoot = addRow(htmlPane, document.documentElement);
        if (unfoldRoot) {
            unfoldRoot();
        }
    }

    function attachConsoleHandlers() {
        listen(commandLineForm, 'submit', onCommandSubmit);
        listen(commandLine, 'keydown', onCommandKeyDown);
        listen(consoleDoc.getElementById('consoleTabButton'), 'click', function (event) {
            cancelEvent(event);
            switchTab(consolePane);
            return false;
        });
        listen(consoleDoc.getElementById('loggerTabButton'), 'click', function (event) {
            cancelEvent(event);
            switchTab(loggerPane);
            return false;
        });
        listen(consoleDoc.getElementById('htmlTabButton'), 'click', function (event) {
            cancelEvent(event);
            switchTab(htmlPane);
            return false;
        });
    }

    // Opens (or reuses by name) the console window and writes the console document into
    // it, which drops the lines it showed; the command history stays with the page.
    function openWindow() {
        try {
            consoleWindow = window.open('about:blank', windowName, windowFeatures);
            consoleDoc = consoleWindow.document;
            consoleDoc.open();
            consoleDoc.write(consoleDocumentText());
            consoleDoc.close();
            commandLine = consoleDoc.getElementById('commandLine');
            commandLineForm = consoleDoc.getElementById('commandLineForm');
            leftContainer = consoleDoc.getElementById('leftContainer');
            consolePane = consoleDoc.getElementById('console');
            loggerPane = consoleDoc.getElementById('logger');
            htmlPane = consoleDoc.getElementById('html');
            currentTab = consolePane;
            buildTree();
            attachConsoleHandlers();
        } catch (e) {
            alert('Error occured when tried to write to console: ' + e.name + ' - ' + e.message);
        }
    }

    // Reading the closed state of a window of another document may throw; that counts as
    // closed.
    function isWindowClosed() {
        try {
            return !consoleWindow || consoleWindow.closed;
        } catch (e) {
            return true;
        }
    }

    function logMessage(level, msg) {
        if (!hasLevel(logLevel) || levels[logLevel] < levels[level]) {
            return;
        }
        if (isWindowClosed()) {
            openWindow();
            switchTab(loggerPane);
        }
        writeLine(loggerPane, level.toUpperCase() + ' - ' +
            (new Date().getTime() - startTime) + 'mSec: ' + msg);
    }

    return {
        debug: function (msg) {
            logMessage('debug', msg);
        },

        info: function (msg) {
            logMessage('info', msg);
        },

        error: function (msg) {
            logMessage('error', msg);
        },

        log: function (msg) {
            if (logLevel === 'off') {
                logLevel = 'log';
            }
            logMessage('log', msg);
        },

        init: function (aLogLevel) {
            if (aLogLevel) {
                logLevel = aLogLevel;
            }
            openWindow();
            if (aLogLevel !== 'off') {
                switchTab(loggerPane);
            }
        },

        getLogLevel: function () {
            return logLevel;
        },

        clear: function () {
            while (loggerPane.firstChild) {
                loggerPane.removeChild(loggerPane.firstChild);
            }
        },

        // Called by evaluated commands to report their result.
        writeToCmd: function (msg) {
            if (msg !== undefined) {
                writeLine(consolePane, String(msg));
            }
        }
    };
}());
