/*
    faviconFinder.js: hands the address of the page's icon to the site window.

    It runs after ssb.js, because its last statement calls SSB.setIcon at once. The addresses
    built from document.domain carry no scheme (the domain followed directly by the path);
    the window's icon loader takes them as they are.
*/
/* global SSB */

var wispletsFaviconFinder = {
    // The icon address of the current page, or the empty text when the page cannot be
    // examined (for instance a document without a head).
    findFavicon: function () {
        var head;
        var links;
        var i;
        var rel;
        var href;
        try {
            head = document.getElementsByTagName('head')[0];
            links = head.getElementsByTagName('link');
            for (i = 0; i < links.length; i += 1) {
                rel = links[i].getAttribute('rel');
                // The second argument asks old Internet Explorer for the attribute as
                // written instead of the resolved address; other browsers ignore it.
                href = links[i].getAttribute('href', 2);
                if (typeof rel === 'string' && typeof href === 'string' &&
                        (rel.toLowerCase() === 'icon' || rel.toLowerCase() === 'shortcut icon')) {
                    if (href.length > 2 && href.substring(0, 2) === '//') {
                        return href.substring(2);
                    }
                    if (href.charAt(0) !== '/') {
                        return href;
                    }
                    return document.domain + href;
                }
            }
            return document.domain + '/favicon.ico';
        } catch (e) {
            return '';
        }
    },

    installFavicon: function () {
        SSB.setIcon(wispletsFaviconFinder.findFavicon());
    }
};

wispletsFaviconFinder.installFavicon();
