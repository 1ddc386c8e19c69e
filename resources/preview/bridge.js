// The bridge of the preview's page, injected at document creation in its main frame, in the application
// world (PreviewScripts::bridge, which documents what it does).
//
// This file is one function expression and nothing after it: the pane calls it, after qwebchannel.js,
// with the page's configuration as one JSON object, the QWebChannel class and the page frame's task box
// listener (a function taking one box). `config` holds:
//   token: the page's token, passed with every call to the C++ bridge;
//   scroll: {x, y, bottom}, where the page scrolls to once it has content (bottom: to its end);
//   groupSize: the blocks per group of the served page, 0 when the page holds no groups;
//   estimates: each group's height until it has been laid out, when far groups are skipped (else []);
//   selector: the selector of the page's task boxes;
//   groupClass, nearClass: the class of a group of blocks, and of a group near the view;
//   missingImageClass: the class of an image the page cannot load.
(function (config, QWebChannel, listen) {
  'use strict';
  var token = config.token;
  var scroll = config.scroll;
  var groupSize = config.groupSize;
  var estimates = config.estimates;
  var skipFar = estimates.length > 0;
  var selector = config.selector;
  var groupClass = config.groupClass;
  var nearClass = config.nearClass;
  var missingImageClass = config.missingImageClass;
  var bridge = null;
  var waiting = [];
  function deliver(call) {
    if (bridge) {
      call(bridge);
    } else {
      waiting.push(call);
    }
  }
  if (window.qt && window.qt.webChannelTransport) {
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      bridge = channel.objects.tarnelBridge;
      var calls = waiting;
      waiting = [];
      calls.forEach(function (call) { call(bridge); });
    });
  }
  function isTask(node) {
    return node instanceof HTMLInputElement && node.matches(selector);
  }
  // A box counts as toggled by the user only when the browser itself delivered a click or key on it in
  // the same task as its change: page script can make a trusted change (click()), never a trusted click.
  var armed = null;
  var changing = null;
  function arm(node) {
    armed = node;
    setTimeout(function () { if (armed === node) { armed = null; } }, 0);
  }
  window.addEventListener('keyup', function (event) {
    if (event.isTrusted && event.key === ' ' && isTask(event.target)) {
      arm(event.target);
    }
  }, true);
  window.addEventListener('click', function (event) {
    if (event.isTrusted && isTask(event.target)) {
      arm(event.target);
    } else if (event.target !== armed) {
      armed = null;
    }
  }, true);
  window.addEventListener('change', function (event) {
    changing = event.isTrusted && armed === event.target && isTask(event.target) ? event.target : null;
    armed = null;
  }, true);
  window.addEventListener('change', function () { changing = null; }, false);
  // The frame's own listener, run in this world, posts through here.
  function post(body) {
    var box = changing;
    changing = null;
    if (box && body && body.type === 'toggleTask' && body.line === Number(box.getAttribute('data-line'))) {
      var message = { type: 'toggleTask', line: body.line, checked: !!box.checked };
      deliver(function (b) { b.postMessage(token, 'tarnel', message); });
    }
  }
  window.webkit = Object.freeze({ messageHandlers: Object.freeze({ tarnel: Object.freeze({ postMessage: post }) }) });
  function placed(node) {
    if (node.nodeType === 1) {
      if (node.matches(selector)) {
        listen(node);
      }
      node.querySelectorAll(selector).forEach(listen);
    }
    return node;
  }
  // A long page holds its blocks in groups (the wrapper's children, groupSize blocks each when the
  // page is served); a block is addressed by its index in the page either way.
  var grouped = groupSize > 0;
  function wrapper() {
    var wrap = document.body && document.body.firstElementChild;
    return wrap && wrap.className === 'wrap' ? wrap : null;
  }
  function holds(wrap, node) {
    return grouped ? !!node && node.parentElement === wrap : node === wrap;
  }
  function count(wrap) {
    if (!grouped) {
      return wrap.children.length;
    }
    var n = 0;
    for (var g = wrap.firstElementChild; g; g = g.nextElementSibling) {
      n += g.childElementCount;
    }
    return n;
  }
  function block(wrap, index) {
    if (!grouped) {
      return wrap.children[index] || null;
    }
    for (var g = wrap.firstElementChild; g && index >= 0; g = g.nextElementSibling) {
      var n = g.childElementCount;
      if (index < n) {
        return g.children[index];
      }
      index -= n;
    }
    return null;
  }
  function indexOf(wrap, node) {
    var index = Array.prototype.indexOf.call(node.parentElement.children, node);
    if (grouped) {
      for (var g = node.parentElement.previousElementSibling; g; g = g.previousElementSibling) {
        index += g.childElementCount;
      }
    }
    return index;
  }
  // The block holding `node`, or null outside every block.
  function blockOf(wrap, node) {
    while (node && !holds(wrap, node.parentElement)) {
      node = node.parentElement;
    }
    return node;
  }
  // The body's nodes in order, blocks and the text between them, across groups.
  function firstNode(wrap) {
    if (!grouped) {
      return wrap.firstChild;
    }
    for (var g = wrap.firstElementChild; g; g = g.nextElementSibling) {
      if (g.firstChild) {
        return g.firstChild;
      }
    }
    return null;
  }
  function nextNode(node) {
    if (node.nextSibling || !grouped) {
      return node.nextSibling;
    }
    for (var g = node.parentNode.nextElementSibling; g; g = g.nextElementSibling) {
      if (g.firstChild) {
        return g.firstChild;
      }
    }
    return null;
  }
  // On a page that skips far groups, the groups within a view's height of the view are laid out as if
  // there were no groups: margins collapse across their edges and nothing they hold is clipped. The
  // others keep the height they had when last near (an estimate before) and cost no layout until they
  // come near; the browser's own skipping starts closer to the view than this, so a group on screen is
  // always a near one. A group stays near until it is two views' heights away: a group's margins and
  // height change a little as it turns near or far, which must not turn it back.
  // A skipped group stands at `height`, or at the height it had when it was last laid out.
  function standAt(g, height) {
    g.style.containIntrinsicSize = 'auto ' + height + 'px';
  }
  var coming = null;
  var going = null;
  if (skipFar) {
    coming = new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) {
        if (entry.isIntersecting) {
          bring(entry.target);
        }
      });
    }, { rootMargin: '100% 0px' });
    going = new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) {
        var g = entry.target;
        if (!entry.isIntersecting && g.classList.contains(nearClass)) {
          if (entry.boundingClientRect.height > 0) {
            standAt(g, entry.boundingClientRect.height);
          }
          g.classList.remove(nearClass);
        }
      });
    }, { rootMargin: '200% 0px' });
  }
  function watch(g) {
    if (skipFar) {
      coming.observe(g);
      going.observe(g);
    }
    return g;
  }
  // Lays out a group as a near one at once: a skipped group has its estimated height, so a place
  // measured in it, or the page's end after it, is not where it will be.
  function bring(g) {
    if (skipFar && g && g.parentElement === wrapper() && !g.classList.contains(nearClass)) {
      g.classList.add(nearClass);
    }
  }
  // A new group put into the wrapper before `next` (at the end when null), near when made from `like`
  // that is. It is watched once in the page: one watched before then could go unreported.
  function newGroup(wrap, next, like) {
    var g = document.createElement('div');
    g.className = like ? like.className : groupClass;
    return watch(wrap.insertBefore(g, next));
  }
  // After a patch: a group without blocks goes (its text to a neighbour, so the body keeps every node),
  // and a group grown past twice its size is cut into groups of that size. Changes that leave the groups
  // unbalanced otherwise cost little: a small group is laid out quickly.
  function settle(wrap, touched) {
    if (!grouped) {
      return;
    }
    touched.forEach(function (g) {
      if (g.parentNode !== wrap) {
        return;
      }
      if (g.childElementCount === 0) {
        var into = g.nextElementSibling || g.previousElementSibling;
        if (into && g.firstChild) {
          var rest = document.createDocumentFragment();
          while (g.firstChild) {
            rest.appendChild(g.firstChild);
          }
          into.insertBefore(rest, into === g.nextElementSibling ? into.firstChild : null);
        }
        if (into || !g.firstChild) {
          if (skipFar) {
            coming.unobserve(g);
            going.unobserve(g);
          }
          wrap.removeChild(g);
        }
        return;
      }
      if (g.childElementCount <= 2 * groupSize) {
        return;
      }
      var nodes = Array.prototype.slice.call(g.childNodes);
      var next = g.nextSibling;
      var part = null;
      var elements = 0;
      nodes.forEach(function (n) {
        if (n.nodeType === 1 && elements++ % groupSize === 0 && elements > 1) {
          part = newGroup(wrap, next, g);
        }
        if (part) {
          part.appendChild(n);
        }
      });
    });
  }
  // A click on a block (not on a link or a box, not the end of a selection) names the block.
  window.addEventListener('click', function (event) {
    var wrap = wrapper();
    var target = event.target;
    if (!event.isTrusted || event.button !== 0 || !wrap || !(target instanceof Element) ||
        target.closest('a, input') || !window.getSelection().isCollapsed) {
      return;
    }
    target = blockOf(wrap, target);
    if (target) {
      var index = indexOf(wrap, target);
      var fraction = target.getBoundingClientRect().top / Math.max(1, window.innerHeight);
      deliver(function (b) { b.blockClicked(token, index, fraction); });
    }
  }, false);
  function drawn(sequence) {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        deliver(function (b) { b.pageDrawn(token, sequence); });
      });
    });
  }
  var aligned = false;
  function align(r) {
    aligned = true;
    var wrap = wrapper();
    var shown = wrap && block(wrap, r.index);
    if (!shown) {
      return;
    }
    bring(shown.parentElement);
    var box = shown.getBoundingClientRect();
    var view = window.innerHeight;
    var point = box.top + Math.min(Math.max(r.within, 0), 1) * box.height;
    var by = point - r.fraction * view;
    // Typing moves the point a little at a time: the preview stays put until it has drifted well off.
    if (!r.always && point >= 0 && point <= view && Math.abs(by) < view / 8) {
      return;
    }
    if (Math.abs(by) >= 1) {
      window.scrollBy(0, by);
    }
  }
  // What a patch leaves to the next frame: measuring right after it would lay the page out once in the
  // script and again for the frame. A later patch before that frame adds to it; a reveal asked for on its
  // own in between wins over the patches' one.
  var pending = null;
  function follow(atEnd, r) {
    if (pending) {
      pending.atEnd = pending.atEnd || atEnd;
      pending.reveal = r;
      return;
    }
    pending = { atEnd: atEnd, reveal: r };
    requestAnimationFrame(function () {
      var step = pending;
      pending = null;
      if (step.atEnd) {
        window.scrollTo(window.scrollX, document.documentElement.scrollHeight);
      }
      if (step.reveal && step.reveal.index >= 0) {
        align(step.reveal);
      }
    });
  }
  function reveal(r) {
    if (pending) {
      pending.reveal = null;
    }
    align(r);
  }
  function restore() {
    var root = document.documentElement;
    var wrap = scroll.bottom && wrapper();
    bring(wrap && wrap.lastElementChild);
    window.scrollTo(scroll.x, scroll.bottom ? root.scrollHeight : scroll.y);
  }
  var state = { sequence: 0 };
  window.tarnel = Object.freeze({
    drawn: drawn, placed: placed, reveal: reveal, follow: follow, state: state, wrapper: wrapper,
    count: count, block: block, firstNode: firstNode, nextNode: nextNode, newGroup: newGroup,
    settle: settle, grouped: grouped
  });
  if ('scrollRestoration' in history) {
    history.scrollRestoration = 'manual';
  }
  // The preview's own style (beside the page's). Each group, or each block of a page without groups,
  // is painted as a layer of its own (position: relative, which moves nothing), so that a change
  // repaints its layer alone rather than everything near the view. The frame's rule for the wrapper's
  // first child reaches the first block inside its group. Far groups are skipped (above). An image the
  // page cannot load is its alternative text in the frame a broken image has.
  var sheet = new CSSStyleSheet();
  var group = '.wrap > .' + groupClass;
  sheet.replaceSync((grouped ? group + ' { position: relative; contain-intrinsic-size: auto 1500px; }\n' +
                               group + ':first-child > :first-child { margin-top: 0; }' +
                               (skipFar ? '\n' + group + ':not(.' + nearClass + ') { content-visibility: auto; }' : '')
                             : '.wrap > * { position: relative; }') +
                    '\n.' + missingImageClass + ' { display: inline-block; max-width: 100%; box-sizing: border-box; ' +
                    'padding: 0 2px; border: 1px solid #ddd; border-radius: 6px; }');
  document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);
  // Parsed is enough for patches; the load event waits for every image as well.
  var restored = null;
  document.addEventListener('DOMContentLoaded', function () {
    deliver(function (b) { b.pageParsed(token); });
    document.querySelectorAll(selector).forEach(listen);
    var wrap = skipFar && wrapper();
    for (var g = wrap ? wrap.firstElementChild : null, i = 0; g; g = g.nextElementSibling, ++i) {
      if (i < estimates.length) {
        standAt(g, estimates[i]);
      }
      watch(g);
    }
    restore();
    restored = [window.scrollX, window.scrollY];
    drawn(0);
  });
  // Images that came in since may have moved the place to keep, unless a patch, a reveal or the user
  // has moved the page since.
  window.addEventListener('load', function () {
    if (restored && state.sequence === 0 && !aligned && window.scrollX === restored[0] &&
        window.scrollY === restored[1]) {
      restore();
    }
  });
})
