// Tells the test what the page saw: a request to /report/NAME?TEXT, which the loopback
// server writes to its log. `then` runs once the server has answered (a page that goes away
// right after reporting would otherwise cancel the request).
function report(name, text, then) {
  var image = new Image();
  if (then) image.onload = image.onerror = then;
  image.src = '/report/' + name + '?' + encodeURIComponent(String(text));
}
