// The patch of the shown page (PreviewScripts::patch, which documents what it does), run in the application
// world after the bridge. Its value is true when the page was brought up to date, false when nothing was
// changed.
//
// This file is one function expression and nothing after it: the pane calls it with the patch as one JSON
// object `a`:
//   page: the location.search of the page the patch is for;
//   sequence: the patch's number, 1 for the first patch of a page;
//   first, removed, count: the index of the first block replaced, how many are, and how many blocks the
//     page holds before the patch;
//   html: the blocks that take their place (and the text between them);
//   resetChecks: whether every task box goes back to its source state;
//   reveal: {index, within, fraction, always}, the block kept in view after the patch (none when index < 0).
(function (a) {
  var t = window.tarnel;
  function sameAttributes(x, y) {
    if (x.attributes.length !== y.attributes.length) {
      return false;
    }
    for (var i = 0; i < x.attributes.length; ++i) {
      if (x.attributes[i].name !== y.attributes[i].name || x.attributes[i].value !== y.attributes[i].value) {
        return false;
      }
    }
    return true;
  }
  // Makes `old` equal to `fresh` where only text differs, so that the layout is redone for that text
  // alone; false when `old` must be replaced.
  function morph(old, fresh) {
    if (old.nodeType !== fresh.nodeType || old.nodeName !== fresh.nodeName) {
      return false;
    }
    if (old.nodeType === 3) {
      if (old.data !== fresh.data) {
        old.data = fresh.data;
      }
      return true;
    }
    if (old.nodeType !== 1 || !sameAttributes(old, fresh) || old.childNodes.length !== fresh.childNodes.length) {
      return false;
    }
    var kids = Array.prototype.slice.call(fresh.childNodes);
    for (var i = 0; i < kids.length; ++i) {
      var child = old.childNodes[i];
      if (!morph(child, kids[i])) {
        old.replaceChild(t.placed(kids[i]), child);
      }
    }
    return true;
  }
  var wrap = t && t.wrapper();
  if (!t || location.search !== a.page || !wrap || t.state.sequence !== a.sequence - 1 ||
      t.count(wrap) !== a.count) {
    return false;
  }
  var root = document.documentElement;
  var atEnd = window.scrollY > 0 && window.innerHeight + window.scrollY >= root.scrollHeight - 2;
  var before = a.first > 0 ? t.block(wrap, a.first - 1) : null;
  var after = t.block(wrap, a.first + a.removed);
  var old = [];
  for (var node = before ? t.nextNode(before) : t.firstNode(wrap); node && node !== after; node = t.nextNode(node)) {
    old.push(node);
  }
  var holder = document.createElement('div');
  holder.innerHTML = a.html;
  var fresh = Array.prototype.slice.call(holder.childNodes);
  if (old.length === fresh.length) {
    // Node for node: what is equal stays, text changes in place, anything else is replaced.
    for (var k = 0; k < old.length; ++k) {
      if (!morph(old[k], fresh[k])) {
        old[k].parentNode.replaceChild(t.placed(fresh[k]), old[k]);
      }
    }
  } else {
    var touched = [];
    var note = function (g) {
      if (t.grouped && touched.indexOf(g) < 0) {
        touched.push(g);
      }
    };
    if (!t.grouped && old.length > 0) {
      var range = document.createRange();
      range.setStartBefore(old[0]);
      range.setEndAfter(old[old.length - 1]);
      range.deleteContents();
    } else {
      old.forEach(function (n) {
        note(n.parentNode);
        n.parentNode.removeChild(n);
      });
    }
    var pieces = document.createDocumentFragment();
    fresh.forEach(function (n) { pieces.appendChild(t.placed(n)); });
    // Into the group of the block before the change, else of the block after it, else the first.
    var into = before ? before.parentNode : after ? after.parentNode : t.grouped ? wrap.firstElementChild : wrap;
    if (!into) {
      into = t.newGroup(wrap, null, null);
    }
    note(into);
    into.insertBefore(pieces, before ? before.nextSibling : after || null);
    t.settle(wrap, touched);
  }
  t.state.sequence = a.sequence;
  // A fresh page shows each box as its source says, whatever was clicked since.
  if (a.resetChecks) {
    wrap.querySelectorAll('input[type="checkbox"][data-line]').forEach(function (cb) {
      if (cb.checked !== cb.defaultChecked) {
        cb.checked = cb.defaultChecked;
      }
    });
  }
  t.follow(atEnd, a.reveal);
  t.drawn(a.sequence);
  return true;
})
