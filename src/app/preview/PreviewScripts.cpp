#include "app/preview/PreviewScripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarnel::PreviewScripts {

namespace {

QString json(const QJsonValue& value) {
    if (value.isString()) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    }
    if (value.isArray()) {
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    }
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

QString webChannelSource() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

const char kBridge[] = R"JS(
(function () {
  'use strict';
  var token = %1;
  var scroll = %2;
  %3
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
    return node instanceof HTMLInputElement && node.type === 'checkbox' && node.hasAttribute('data-line');
  }
  // A box counts as toggled by the user only when the browser itself delivered a click or key on it in
  // the same task as its change: page script can make a trusted change (click()), never a trusted click.
  var armed = null;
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
    var box = event.target;
    var byUser = event.isTrusted && armed === box && isTask(box);
    armed = null;
    if (byUser) {
      var body = { type: 'toggleTask', line: Number(box.getAttribute('data-line')), checked: !!box.checked };
      deliver(function (b) { b.postMessage(token, 'tarnel', body); });
    }
  }, true);
  function drawn(sequence) {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        deliver(function (b) { b.pageDrawn(token, sequence); });
      });
    });
  }
  window.tarnelDrawn = drawn;
  function restore() {
    var root = document.documentElement;
    window.scrollTo(scroll.x, scroll.bottom ? root.scrollHeight : scroll.y);
  }
  if ('scrollRestoration' in history) {
    history.scrollRestoration = 'manual';
  }
  document.addEventListener('DOMContentLoaded', restore);
  window.addEventListener('load', function () { restore(); drawn(0); });
})();
)JS";

const char kVerify[] = R"JS(
(function (query, expected) {
  var wrap = document.body && document.body.firstElementChild;
  if (location.search !== query || !wrap || wrap.nodeName !== 'DIV' || wrap.className !== 'wrap') {
    return false;
  }
  var names = [];
  for (var node = wrap.firstChild; node; node = node.nextSibling) {
    names.push(node.nodeName);
  }
  return names.join(' ') === expected;
})(%1, %2)
)JS";

const char kPatch[] = R"JS(
(function (a) {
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
        old.replaceChild(kids[i], child);
      }
    }
    return true;
  }
  var wrap = document.body && document.body.firstElementChild;
  if (location.search !== a.page || !wrap || wrap.className !== 'wrap' ||
      (wrap.tarnelSequence || 0) !== a.sequence - 1) {
    return false;
  }
  var target = a.container < 0 ? wrap : wrap.childNodes[a.container];
  if (!target || target.nodeName !== a.name || target.childNodes.length !== a.count) {
    return false;
  }
  var holder = document.createElement(target.localName);
  var fresh = document.createDocumentFragment();
  for (var i = 0; i < a.html.length; ++i) {
    holder.innerHTML = a.html[i];
    var names = [];
    for (var node = holder.firstChild; node; node = node.nextSibling) {
      names.push(node.nodeName);
    }
    if (names.join(' ') !== a.nodes[i]) {
      return false;
    }
    while (holder.firstChild) {
      fresh.appendChild(holder.firstChild);
    }
  }
  var root = document.documentElement;
  var atEnd = window.scrollY > 0 && window.innerHeight + window.scrollY >= root.scrollHeight - 2;
  var freshNodes = Array.prototype.slice.call(fresh.childNodes);
  if (a.remove === freshNodes.length) {
    // Node for node: what is equal stays, text changes in place, anything else is replaced.
    for (var k = 0; k < a.remove; ++k) {
      var old = target.childNodes[a.start + k];
      if (!morph(old, freshNodes[k])) {
        target.replaceChild(freshNodes[k], old);
      }
    }
  } else {
    if (a.remove > 0) {
      var range = document.createRange();
      range.setStartBefore(target.childNodes[a.start]);
      range.setEndAfter(target.childNodes[a.start + a.remove - 1]);
      range.deleteContents();
    }
    target.insertBefore(fresh, target.childNodes[a.start] || null);
  }
  wrap.tarnelSequence = a.sequence;
  // A fresh page shows each box as its source says, whatever was clicked since.
  if (a.resetChecks) {
    wrap.querySelectorAll('input[type="checkbox"][data-line]').forEach(function (cb) {
      if (cb.checked !== cb.defaultChecked) {
        cb.checked = cb.defaultChecked;
      }
    });
  }
  if (atEnd) {
    window.scrollTo(window.scrollX, root.scrollHeight);
  }
  window.tarnelDrawn(a.sequence);
  return true;
})(%1)
)JS";

} // namespace

QString bridge(const QString& token, const ScrollTarget& scroll) {
    static const QString channel = webChannelSource();
    const QJsonObject target{{"x", scroll.x}, {"y", scroll.y}, {"bottom", scroll.bottom}};
    return QString::fromLatin1(kBridge).arg(json(token), json(target), channel);
}

QString verify(const QString& pageQuery, const QString& nodes) {
    return QString::fromLatin1(kVerify).arg(json(pageQuery), json(nodes));
}

QString patch(const Patch& p) {
    const QJsonObject args{
        {"page", p.pageQuery},
        {"sequence", p.sequence},
        {"container", p.container},
        {"name", p.containerName},
        {"count", p.count},
        {"start", p.start},
        {"remove", p.remove},
        {"html", QJsonArray::fromStringList(p.html)},
        {"nodes", QJsonArray::fromStringList(p.nodes)},
        {"resetChecks", p.resetChecks},
    };
    return QString::fromLatin1(kPatch).arg(json(args));
}

} // namespace tarnel::PreviewScripts
