// What both answer-card pages share: talking to the room through the handler "orvi", reporting
// the page's height, and announcing the page once it has loaded. A page sets window.orviClicker.
var answerCard = (function () {
  function post(body) {
    if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvi)
      window.webkit.messageHandlers.orvi.postMessage(body);
  }
  function reportHeight() {
    post({clickerAction: {type: "height", val: Math.ceil(document.body.scrollHeight)}});
  }
  // The room hands messages in as objects; a text is read as JSON. Anything else gives null.
  function read(message) {
    var m = typeof message === "string" ? JSON.parse(message) : message;
    return m && typeof m === "object" ? m : null;
  }
  window.addEventListener("load", function () {
    post({clickerAction: {type: "loaded"}});
    reportHeight();
  });
  return {post: post, reportHeight: reportHeight, read: read};
})();
