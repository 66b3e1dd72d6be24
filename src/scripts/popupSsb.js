var SSB = {
    notification: {
        close: function () {
            window.external.close();
        },
        navigate: function (url) {
            window.external.navigateWisplet(url);
        },
        ensureVisible: function () {
            window.external.ensureVisible();
        }
    }
};
