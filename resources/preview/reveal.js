// Puts a block of the shown page in view (PreviewScripts::reveal, which documents where), run in the
// application world after the bridge; does nothing before the bridge is there.
//
// This file is one function expression and nothing after it: the pane calls it with one JSON object
// {index, within, fraction, always}.
(function (r) {
  return window.tarnel && window.tarnel.reveal(r);
})
