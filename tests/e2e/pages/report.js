// Tells the test what the page saw: a request to /report/NAME?TEXT, which the loopback
// server writes to its log.
function report(name, text) {
  var image = new Image();
  image.src = '/report/' + name + '?' + encodeURIComponent(String(text));
}
