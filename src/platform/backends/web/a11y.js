// The screen reader's view of the app (TalkBack, VoiceOver, a desktop reader): the canvas is one
// picture to them, so a hidden mirror of the screen stands over it, one real <button> per active
// control (named by what it does) and a text for what is read-only, in reading order, each placed
// over its part of the canvas so that exploring by touch finds it. The engine sends the mirror only
// when the screen changed; a button pressed in it presses the control as a finger would. A polite
// live region says what a press changed. Kept apart from shell.js: nothing else here touches it.
(function () {
  var stage = document.getElementById('stage');
  if (!stage) return;
  var mirror = document.createElement('div');
  mirror.id = 'a11y';
  // Over the canvas, transparent, and never in the way of a finger or the mouse.
  mirror.style.cssText = 'position:absolute;left:0;top:0;width:100%;height:100%;pointer-events:none;opacity:0;' +
    'overflow:hidden;line-height:normal;';
  var live = document.createElement('div');
  live.id = 'a11y-live';
  live.setAttribute('aria-live', 'polite');
  live.setAttribute('role', 'status');
  live.style.cssText = 'position:absolute;width:1px;height:1px;margin:-1px;overflow:hidden;clip:rect(0 0 0 0);' +
    'white-space:nowrap;border:0;padding:0;';
  stage.appendChild(mirror);
  stage.appendChild(live);

  function place(el, n) {
    el.style.position = 'absolute';
    el.style.left = (n.x * 100).toFixed(3) + '%';
    el.style.top = (n.y * 100).toFixed(3) + '%';
    el.style.width = (n.w * 100).toFixed(3) + '%';
    el.style.height = (n.h * 100).toFixed(3) + '%';
    el.style.margin = '0';
    el.style.padding = '0';
  }

  var last = '', pending = null;
  Module.netballA11y = {
    // The screen as a list of {b: button?, id, x, y, w, h (fractions of the canvas), t: label}.
    // Built in a task after the frame's, so the frame that changed the screen (a window opening)
    // reaches the display first; a later mirror sent before that task replaces this one.
    mirror: function (json) {
      if (pending === null) setTimeout(function () { var j = pending; pending = null; Module.netballA11y.build(j); }, 0);
      pending = json;
    },
    build: function (json) {
      if (json === last) return;
      last = json;
      var nodes;
      try { nodes = JSON.parse(json); } catch (e) { console.warn('a11y: a mirror that is not JSON'); return; }
      // The element that has the reader's focus keeps it when it is still there (same id).
      var had = document.activeElement && mirror.contains(document.activeElement) ? document.activeElement.dataset.id : null;
      var frag = document.createDocumentFragment(), again = null;
      nodes.forEach(function (n) {
        var el;
        if (n.b) {
          el = document.createElement('button');
          el.type = 'button';
          el.dataset.id = String(n.id);
          el.setAttribute('aria-label', n.t);
          el.tabIndex = -1;  // Tab is the app's own focus ring; readers reach these by their own means
          el.addEventListener('click', function () {
            if (Module.calledRun) Module._netball_activate(Number(el.dataset.id));
          });
          if (had !== null && el.dataset.id === had) again = el;
        } else {
          el = document.createElement('span');
        }
        el.textContent = n.t;
        place(el, n);
        frag.appendChild(el);
      });
      mirror.replaceChildren(frag);
      if (again) again.focus({ preventScroll: true });
    },
    // Said when the reader is free; the same words twice in a row are said twice.
    announce: function (text) {
      live.textContent = live.textContent === text ? text + '\u00a0' : text;
    },
  };
})();
