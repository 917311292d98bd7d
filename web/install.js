// Makes the page keep working offline and keep its records: once the game's
// first screen is up (app.js sends "mirel:first-payload" and sets
// window.__mirelFirstPayloadShown), it registers the service worker (sw.js)
// and asks the browser to keep the site's storage. Waiting for the first
// screen keeps the worker's copying of the site off a slow first load.
(function () {
  "use strict";

  var done = false;

  function persistStorage() {
    var storage = navigator.storage;
    if (!storage || typeof storage.persist !== "function") return;
    var already = typeof storage.persisted === "function" ? storage.persisted() : Promise.resolve(false);
    already
      .then(function (kept) { return kept || storage.persist(); })
      .catch(function () { /* the browser decides; the records work either way */ });
  }

  function registerWorker() {
    // Service workers need a secure context (https, or 127.0.0.1 / localhost).
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    // updateViaCache "none": every check for a new version asks the server,
    // whatever the host's caching headers say.
    navigator.serviceWorker.register("sw.js", { updateViaCache: "none" })
      .then(function (registration) {
        // A page left open for days looks for a new version whenever it is
        // shown again; the new version runs from the next start.
        document.addEventListener("visibilitychange", function () {
          if (document.visibilityState === "visible") registration.update().catch(function () {});
        });
      })
      .catch(function () { /* the page works as before without one */ });
  }

  function start() {
    if (done) return;
    done = true;
    window.removeEventListener("mirel:first-payload", start);
    // Out of the game's frame that showed the payload.
    setTimeout(function () {
      persistStorage();
      registerWorker();
    }, 0);
  }

  if (window.__mirelFirstPayloadShown) start();
  else window.addEventListener("mirel:first-payload", start);
})();
